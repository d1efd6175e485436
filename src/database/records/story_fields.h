/// The field tables of the story-bible records: one row per field, in the order of the record's
/// JSON keys and columns.
#pragma once

#include "database/fields.h"
#include "database/records/story_records.h"

namespace pagora::db {

const FieldTable<Character>& character_fields();
const FieldTable<Location>& location_fields();
const FieldTable<Item>& item_fields();
const FieldTable<WorldEntry>& world_entry_fields();
/// Of knowledge_entries k joined with its events e and their timelines t.
const FieldTable<KnowledgeEntry>& knowledge_entry_fields();
const FieldTable<Timeline>& timeline_fields();
const FieldTable<TimelineEvent>& timeline_event_fields();
const FieldTable<EventLink>& event_link_fields();
const FieldTable<TimelineEntity>& timeline_entity_fields();
/// Of relationships r joined with the characters ca and cb.
const FieldTable<Relationship>& relationship_fields();
/// Of relationship_phases p joined with the events se and ee.
const FieldTable<RelationshipPhase>& relationship_phase_fields();
const FieldTable<NodePosition>& node_position_fields();

}  // namespace pagora::db
