#include "database/story_rows.h"

namespace pagora::db {

Character row_to_character(const Row& row) {
    return Character{row.text(0), row.text(1), row.text(2),  row.text(3),  row.text(4),  row.text(5),  row.text(6),
                     row.text(7), row.text(8), row.text(9), row.text(10), row.text(11), row.text(12), row.text(13)};
}

Location row_to_location(const Row& row) {
    return Location{row.text(0), row.text(1), row.text(2), row.optional_text(3), row.text(4),
                    row.text(5), row.text(6), row.text(7), row.text(8),          row.text(9)};
}

Item row_to_item(const Row& row) {
    return Item{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.text(5), row.text(6),
                row.flag(7), row.optional_text(8), row.optional_text(9), row.text(10)};
}

WorldEntry row_to_world_entry(const Row& row) {
    return WorldEntry{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4)};
}

Timeline row_to_timeline(const Row& row) {
    return Timeline{row.text(0), row.text(1), row.int32(2), row.optional_text(3), row.text(4)};
}

TimelineEvent row_to_timeline_event(const Row& row) {
    return TimelineEvent{row.text(0),  row.text(1),   row.text(2),         row.text(3),
                         row.int32(4), row.flag32(5), row.optional_text(6)};
}

EventLink row_to_event_link(const Row& row) { return EventLink{row.text(0), row.text(1)}; }

TimelineEntity row_to_timeline_entity(const Row& row) {
    return TimelineEntity{row.text(0), row.text(1), row.text(2), row.int32(3)};
}

KnowledgeEntry row_to_knowledge_entry(const Row& row) {
    return KnowledgeEntry{row.text(0),          row.text(1),          row.text(2),          row.text(3),
                          row.optional_text(4), row.optional_text(5), row.optional_text(6), row.text(7)};
}

Relationship row_to_relationship(const Row& row) {
    return Relationship{row.text(0), row.text(1),   row.text(2),         row.optional_text(3), row.optional_text(4),
                        row.text(5), row.text(6), row.flag32(7), row.optional_text(8)};
}

RelationshipPhase row_to_relationship_phase(const Row& row) {
    return RelationshipPhase{row.text(0),          row.text(1),          row.text(2),
                             row.text(3),          row.optional_text(4), row.optional_text(5),
                             row.optional_text(6), row.optional_text(7), row.int32(8)};
}

NodePosition row_to_node_position(const Row& row) {
    return NodePosition{row.text(0), row.float64(1), row.float64(2), row.flag(3)};
}

CanonSuggestion read_event_entity_row(const Row& row) {
    std::string id = row.text(0);
    std::string name = row.text(1);
    std::string subtitle = row.optional_text(2).value_or("");
    return CanonSuggestion{std::move(id), std::move(name), std::move(subtitle), "event"};
}

CanonSuggestion read_entity_suggestion_row(const Row& row, const char* entity_type) {
    return CanonSuggestion{row.text(0), row.text(1), row.text(2), entity_type};
}

CanonSuggestion read_item_entity_row(const Row& row) { return read_entity_suggestion_row(row, "item"); }

}  // namespace pagora::db
