/// The column lists of the story-bible records: each query selects a list() and reads its rows with
/// the same table (or the row_to_… reader that uses it).
#pragma once

#include "database/columns.h"
#include "database/records/story_records.h"
#include "database/statement.h"

namespace pagora::db {

/// id, name, aliases, role, description, appearance, personality, speaking_style, backstory, goals,
/// strengths, weaknesses, arc_notes, featured_image: all text.
const Columns<Character>& character_columns();
/// id, name, COALESCE(aliases, '[]'), parent_id?, location_type, description, mood, sensory, history,
/// COALESCE(featured_image, '').
const Columns<Location>& location_columns();
/// id, name, item_type, created_date, description, provenance, significance, requires_resolution
/// (64-bit flag), introduced_in_scene_id?, resolved_in_scene_id?, COALESCE(featured_image, '').
const Columns<Item>& item_columns();
/// id, name, category, content, COALESCE(featured_image, '').
const Columns<WorldEntry>& world_entry_columns();
/// id, name, sort_order, branch_from_event_id?, the colour from "extra" (default "#60a5fa").
const Columns<Timeline>& timeline_columns();
/// id, timeline_id, name, description, sort_order, is_shared (32-bit flag), event_date?.
const Columns<TimelineEvent>& timeline_event_columns();
/// event_id_a, event_id_b.
const Columns<EventLink>& event_link_columns();
/// timeline_id, entity_type, entity_id, sort_order.
const Columns<TimelineEntity>& timeline_entity_columns();
/// k.id, k.entity_type, k.entity_id, k.event_id, e.name?, e.timeline_id?, t.name?, k.content: a query of
/// knowledge_entries k joined with its events e and their timelines t.
const Columns<KnowledgeEntry>& knowledge_entry_columns();
/// r.id, r.character_a_id, r.character_b_id, ca.name?, cb.name?, r.type, r.label,
/// r.bidirectional (32-bit flag), r.event_id?: relationships r joined with the characters ca and cb.
const Columns<Relationship>& relationship_columns();
/// p.id, p.relationship_id, p.type, p.label, p.start_event_id?, p.end_event_id?, se.name?, ee.name?,
/// p.sort_order: relationship_phases p joined with the events se and ee.
const Columns<RelationshipPhase>& relationship_phase_columns();
/// character_id, x, y, pinned (64-bit flag).
const Columns<NodePosition>& node_position_columns();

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
