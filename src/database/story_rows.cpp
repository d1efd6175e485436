#include "database/story_rows.h"

namespace pagora::db {

const Columns<Character>& character_columns() {
    static const Columns<Character> columns{
        column("id", &Character::id),
        column("name", &Character::name),
        column("aliases", &Character::aliases),
        column("role", &Character::role),
        column("description", &Character::description),
        column("appearance", &Character::appearance),
        column("personality", &Character::personality),
        column("speaking_style", &Character::speaking_style),
        column("backstory", &Character::backstory),
        column("goals", &Character::goals),
        column("strengths", &Character::strengths),
        column("weaknesses", &Character::weaknesses),
        column("arc_notes", &Character::arc_notes),
        kept_column("featured_image", &Character::featured_image),
    };
    return columns;
}

const Columns<Location>& location_columns() {
    static const Columns<Location> columns{
        column("id", &Location::id),
        column("name", &Location::name),
        column("COALESCE(aliases, '[]')", &Location::aliases),
        column("parent_id", &Location::parent_id),
        column("location_type", &Location::location_type),
        column("description", &Location::description),
        column("mood", &Location::mood),
        column("sensory", &Location::sensory),
        column("history", &Location::history),
        kept_column("COALESCE(featured_image, '')", &Location::featured_image),
    };
    return columns;
}

const Columns<Item>& item_columns() {
    static const Columns<Item> columns{
        column("id", &Item::id),
        column("name", &Item::name),
        column("item_type", &Item::item_type),
        column("created_date", &Item::created_date),
        column("description", &Item::description),
        column("provenance", &Item::provenance),
        column("significance", &Item::significance),
        column("requires_resolution", &Item::requires_resolution),
        column("introduced_in_scene_id", &Item::introduced_in_scene_id),
        column("resolved_in_scene_id", &Item::resolved_in_scene_id),
        kept_column("COALESCE(featured_image, '')", &Item::featured_image),
    };
    return columns;
}

const Columns<WorldEntry>& world_entry_columns() {
    static const Columns<WorldEntry> columns{
        column("id", &WorldEntry::id),
        column("name", &WorldEntry::name),
        column("category", &WorldEntry::category),
        column("content", &WorldEntry::content),
        column("COALESCE(featured_image, '')", &WorldEntry::featured_image),
    };
    return columns;
}

const Columns<Timeline>& timeline_columns() {
    static const Columns<Timeline> columns{
        column("id", &Timeline::id),
        column("name", &Timeline::name),
        column("sort_order", &Timeline::sort_order),
        column("branch_from_event_id", &Timeline::branch_from_event_id),
        column("COALESCE(json_extract(extra, '$.color'), '#60a5fa')", &Timeline::color),
    };
    return columns;
}

const Columns<TimelineEvent>& timeline_event_columns() {
    static const Columns<TimelineEvent> columns{
        column("id", &TimelineEvent::id),
        column("timeline_id", &TimelineEvent::timeline_id),
        column("name", &TimelineEvent::name),
        column("description", &TimelineEvent::description),
        column("sort_order", &TimelineEvent::sort_order),
        column("is_shared", &TimelineEvent::is_shared, Read::flag32),
        column("event_date", &TimelineEvent::event_date),
    };
    return columns;
}

const Columns<EventLink>& event_link_columns() {
    static const Columns<EventLink> columns{
        column("event_id_a", &EventLink::event_id_a),
        column("event_id_b", &EventLink::event_id_b),
    };
    return columns;
}

const Columns<TimelineEntity>& timeline_entity_columns() {
    static const Columns<TimelineEntity> columns{
        column("timeline_id", &TimelineEntity::timeline_id),
        column("entity_type", &TimelineEntity::entity_type),
        column("entity_id", &TimelineEntity::entity_id),
        column("sort_order", &TimelineEntity::sort_order),
    };
    return columns;
}

const Columns<KnowledgeEntry>& knowledge_entry_columns() {
    static const Columns<KnowledgeEntry> columns{
        column("k.id", &KnowledgeEntry::id),
        column("k.entity_type", &KnowledgeEntry::entity_type),
        column("k.entity_id", &KnowledgeEntry::entity_id),
        column("k.event_id", &KnowledgeEntry::event_id),
        column("e.name", &KnowledgeEntry::event_name),
        column("e.timeline_id", &KnowledgeEntry::timeline_id),
        column("t.name", &KnowledgeEntry::timeline_name),
        column("k.content", &KnowledgeEntry::content),
    };
    return columns;
}

const Columns<Relationship>& relationship_columns() {
    static const Columns<Relationship> columns{
        column("r.id", &Relationship::id),
        column("r.character_a_id", &Relationship::character_a_id),
        column("r.character_b_id", &Relationship::character_b_id),
        column("ca.name", &Relationship::character_a_name),
        column("cb.name", &Relationship::character_b_name),
        column("r.type", &Relationship::type),
        column("r.label", &Relationship::label),
        column("r.bidirectional", &Relationship::bidirectional, Read::flag32),
        column("r.event_id", &Relationship::event_id),
    };
    return columns;
}

const Columns<RelationshipPhase>& relationship_phase_columns() {
    static const Columns<RelationshipPhase> columns{
        column("p.id", &RelationshipPhase::id),
        column("p.relationship_id", &RelationshipPhase::relationship_id),
        column("p.type", &RelationshipPhase::type),
        column("p.label", &RelationshipPhase::label),
        column("p.start_event_id", &RelationshipPhase::start_event_id),
        column("p.end_event_id", &RelationshipPhase::end_event_id),
        column("se.name", &RelationshipPhase::start_event_name),
        column("ee.name", &RelationshipPhase::end_event_name),
        column("p.sort_order", &RelationshipPhase::sort_order),
    };
    return columns;
}

const Columns<NodePosition>& node_position_columns() {
    static const Columns<NodePosition> columns{
        column("character_id", &NodePosition::character_id),
        column("x", &NodePosition::x),
        column("y", &NodePosition::y),
        column("pinned", &NodePosition::pinned),
    };
    return columns;
}

Character row_to_character(const Row& row) { return character_columns().read(row); }
Location row_to_location(const Row& row) { return location_columns().read(row); }
Item row_to_item(const Row& row) { return item_columns().read(row); }
WorldEntry row_to_world_entry(const Row& row) { return world_entry_columns().read(row); }
Timeline row_to_timeline(const Row& row) { return timeline_columns().read(row); }
TimelineEvent row_to_timeline_event(const Row& row) { return timeline_event_columns().read(row); }
EventLink row_to_event_link(const Row& row) { return event_link_columns().read(row); }
TimelineEntity row_to_timeline_entity(const Row& row) { return timeline_entity_columns().read(row); }
KnowledgeEntry row_to_knowledge_entry(const Row& row) { return knowledge_entry_columns().read(row); }
Relationship row_to_relationship(const Row& row) { return relationship_columns().read(row); }
RelationshipPhase row_to_relationship_phase(const Row& row) { return relationship_phase_columns().read(row); }
NodePosition row_to_node_position(const Row& row) { return node_position_columns().read(row); }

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
