/// The column lists of the story-bible records: each query selects a list() and reads its rows with
/// the same table (or the row_to_… reader that uses it). The knowledge entries', relationships' and
/// phases' lists are of joined queries (k, e, t; r, ca, cb; p, se, ee), so they only read.
#pragma once

#include "database/columns.h"
#include "database/records/story_records.h"
#include "database/statement.h"

namespace pagora::db {

/// Each made from the record's field table (database/records/story_fields.h).
const Columns<Character>& character_columns();
const Columns<Location>& location_columns();
const Columns<Item>& item_columns();
const Columns<WorldEntry>& world_entry_columns();
const Columns<Timeline>& timeline_columns();
const Columns<TimelineEvent>& timeline_event_columns();
const Columns<EventLink>& event_link_columns();
const Columns<TimelineEntity>& timeline_entity_columns();
const Columns<KnowledgeEntry>& knowledge_entry_columns();
const Columns<Relationship>& relationship_columns();
const Columns<RelationshipPhase>& relationship_phase_columns();
const Columns<NodePosition>& node_position_columns();

/// The INSERT of a record's id and of every field a template carries; the other columns keep the
/// table's defaults.
const RowWrite<Character>& character_carried_insert();
const RowWrite<Location>& location_carried_insert();
const RowWrite<Item>& item_carried_insert();
const RowWrite<WorldEntry>& world_entry_carried_insert();
/// The INSERT of a character's id and of every field an import writes.
const RowWrite<Character>& character_imported_insert();

Character row_to_character(const Row& row);
Location row_to_location(const Row& row);
Item row_to_item(const Row& row);
WorldEntry row_to_world_entry(const Row& row);
Timeline row_to_timeline(const Row& row);
TimelineEvent row_to_timeline_event(const Row& row);
EventLink row_to_event_link(const Row& row);
TimelineEntity row_to_timeline_entity(const Row& row);
KnowledgeEntry row_to_knowledge_entry(const Row& row);
Relationship row_to_relationship(const Row& row);
RelationshipPhase row_to_relationship_phase(const Row& row);
NodePosition row_to_node_position(const Row& row);

/// Canon suggestions: e.id, e.name, t.name (NULL gives the empty subtitle).
CanonSuggestion read_event_entity_row(const Row& row);
/// Canon suggestions: id, name and the subtitle, all required text, as an entity of `entity_type`.
CanonSuggestion read_entity_suggestion_row(const Row& row, const char* entity_type);
/// Canon suggestions: id, name, item_type, all required text.
CanonSuggestion read_item_entity_row(const Row& row);

}  // namespace pagora::db
