/// Row mappers of the story-bible records, each for the column list of its queries (below).
#pragma once

#include "database/records/story_records.h"
#include "database/statement.h"

namespace pagora::db {

/// The column list of the character queries.
inline constexpr const char* character_columns =
    "id, name, aliases, role, description, appearance, personality, speaking_style, backstory, goals, strengths, "
    "weaknesses, arc_notes, featured_image";

/// id, name, aliases, role, description, appearance, personality, speaking_style, backstory, goals,
/// strengths, weaknesses, arc_notes, featured_image: all text.
Character row_to_character(const Row& row);
/// id, name, COALESCE(aliases, '[]'), parent_id?, location_type, description, mood, sensory, history,
/// COALESCE(featured_image, '').
Location row_to_location(const Row& row);
/// id, name, item_type, created_date, description, provenance, significance, requires_resolution
/// (64-bit flag), introduced_in_scene_id?, resolved_in_scene_id?, COALESCE(featured_image, '').
Item row_to_item(const Row& row);
/// id, name, category, content, COALESCE(featured_image, '').
WorldEntry row_to_world_entry(const Row& row);
/// id, name, sort_order, branch_from_event_id?, the colour expression.
Timeline row_to_timeline(const Row& row);
/// id, timeline_id, name, description, sort_order, is_shared (32-bit flag), event_date?.
TimelineEvent row_to_timeline_event(const Row& row);
/// event_id_a, event_id_b.
EventLink row_to_event_link(const Row& row);
/// timeline_id, entity_type, entity_id, sort_order.
TimelineEntity row_to_timeline_entity(const Row& row);
/// k.id, k.entity_type, k.entity_id, k.event_id, e.name?, e.timeline_id?, t.name?, k.content.
KnowledgeEntry row_to_knowledge_entry(const Row& row);
/// r.id, r.character_a_id, r.character_b_id, ca.name?, cb.name?, r.type, r.label,
/// r.bidirectional (32-bit flag), r.event_id?.
Relationship row_to_relationship(const Row& row);
/// p.id, p.relationship_id, p.type, p.label, p.start_event_id?, p.end_event_id?, se.name?, ee.name?,
/// p.sort_order.
RelationshipPhase row_to_relationship_phase(const Row& row);
/// character_id, x, y, pinned (64-bit flag).
NodePosition row_to_node_position(const Row& row);

/// Canon suggestions: e.id, e.name, t.name (NULL gives the empty subtitle).
CanonSuggestion read_event_entity_row(const Row& row);
/// Canon suggestions: id, name and the subtitle, all required text, as an entity of `entity_type`.
CanonSuggestion read_entity_suggestion_row(const Row& row, const char* entity_type);
/// Canon suggestions: id, name, item_type, all required text.
CanonSuggestion read_item_entity_row(const Row& row);

}  // namespace pagora::db
