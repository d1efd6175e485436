#include "database/records/story_records.h"
#include "json/record.h"

namespace pagora::db {

using json::field;

const json::Record<Character>& json_record(const Character*) {
    static const json::Record<Character> record{"Character", {
        field("id", &Character::id),
        field("name", &Character::name),
        field("aliases", &Character::aliases),
        field("role", &Character::role),
        field("description", &Character::description),
        field("appearance", &Character::appearance),
        field("personality", &Character::personality),
        field("speaking_style", &Character::speaking_style),
        field("backstory", &Character::backstory),
        field("goals", &Character::goals),
        field("strengths", &Character::strengths),
        field("weaknesses", &Character::weaknesses),
        field("arc_notes", &Character::arc_notes),
        field("featured_image", &Character::featured_image),
    }};
    return record;
}

const json::Record<Location>& json_record(const Location*) {
    static const json::Record<Location> record{"Location", {
        field("id", &Location::id),
        field("name", &Location::name),
        field("aliases", &Location::aliases),
        field("parent_id", &Location::parent_id),
        field("location_type", &Location::location_type),
        field("description", &Location::description),
        field("mood", &Location::mood),
        field("sensory", &Location::sensory),
        field("history", &Location::history),
        field("featured_image", &Location::featured_image),
    }};
    return record;
}

const json::Record<Item>& json_record(const Item*) {
    static const json::Record<Item> record{"Item", {
        field("id", &Item::id),
        field("name", &Item::name),
        field("item_type", &Item::item_type),
        field("created_date", &Item::created_date),
        field("description", &Item::description),
        field("provenance", &Item::provenance),
        field("significance", &Item::significance),
        field("requires_resolution", &Item::requires_resolution),
        field("introduced_in_scene_id", &Item::introduced_in_scene_id),
        field("resolved_in_scene_id", &Item::resolved_in_scene_id),
        field("featured_image", &Item::featured_image),
    }};
    return record;
}

const json::Record<WorldEntry>& json_record(const WorldEntry*) {
    static const json::Record<WorldEntry> record{"WorldEntry", {
        field("id", &WorldEntry::id),
        field("name", &WorldEntry::name),
        field("category", &WorldEntry::category),
        field("content", &WorldEntry::content),
        field("featured_image", &WorldEntry::featured_image),
    }};
    return record;
}

const json::Record<KnowledgeEntry>& json_record(const KnowledgeEntry*) {
    static const json::Record<KnowledgeEntry> record{"KnowledgeEntry", {
        field("id", &KnowledgeEntry::id),
        field("entity_type", &KnowledgeEntry::entity_type),
        field("entity_id", &KnowledgeEntry::entity_id),
        field("event_id", &KnowledgeEntry::event_id),
        field("event_name", &KnowledgeEntry::event_name),
        field("timeline_id", &KnowledgeEntry::timeline_id),
        field("timeline_name", &KnowledgeEntry::timeline_name),
        field("content", &KnowledgeEntry::content),
    }};
    return record;
}

const json::Record<Timeline>& json_record(const Timeline*) {
    static const json::Record<Timeline> record{"Timeline", {
        field("id", &Timeline::id),
        field("name", &Timeline::name),
        field("sort_order", &Timeline::sort_order),
        field("branch_from_event_id", &Timeline::branch_from_event_id),
        field("color", &Timeline::color),
    }};
    return record;
}

const json::Record<TimelineEvent>& json_record(const TimelineEvent*) {
    static const json::Record<TimelineEvent> record{"TimelineEvent", {
        field("id", &TimelineEvent::id),
        field("timeline_id", &TimelineEvent::timeline_id),
        field("name", &TimelineEvent::name),
        field("description", &TimelineEvent::description),
        field("sort_order", &TimelineEvent::sort_order),
        field("is_shared", &TimelineEvent::is_shared),
        field("event_date", &TimelineEvent::event_date),
    }};
    return record;
}

const json::Record<EventLink>& json_record(const EventLink*) {
    static const json::Record<EventLink> record{"EventLink", {
        field("event_id_a", &EventLink::event_id_a),
        field("event_id_b", &EventLink::event_id_b),
    }};
    return record;
}

const json::Record<TimelineEntity>& json_record(const TimelineEntity*) {
    static const json::Record<TimelineEntity> record{"TimelineEntity", {
        field("timeline_id", &TimelineEntity::timeline_id),
        field("entity_type", &TimelineEntity::entity_type),
        field("entity_id", &TimelineEntity::entity_id),
        field("sort_order", &TimelineEntity::sort_order),
    }};
    return record;
}

const json::Record<Relationship>& json_record(const Relationship*) {
    static const json::Record<Relationship> record{"Relationship", {
        field("id", &Relationship::id),
        field("character_a_id", &Relationship::character_a_id),
        field("character_b_id", &Relationship::character_b_id),
        field("character_a_name", &Relationship::character_a_name),
        field("character_b_name", &Relationship::character_b_name),
        field("type", &Relationship::type),
        field("label", &Relationship::label),
        field("bidirectional", &Relationship::bidirectional),
        field("event_id", &Relationship::event_id),
    }};
    return record;
}

const json::Record<RelationshipPhase>& json_record(const RelationshipPhase*) {
    static const json::Record<RelationshipPhase> record{"RelationshipPhase", {
        field("id", &RelationshipPhase::id),
        field("relationship_id", &RelationshipPhase::relationship_id),
        field("type", &RelationshipPhase::type),
        field("label", &RelationshipPhase::label),
        field("start_event_id", &RelationshipPhase::start_event_id),
        field("end_event_id", &RelationshipPhase::end_event_id),
        field("start_event_name", &RelationshipPhase::start_event_name),
        field("end_event_name", &RelationshipPhase::end_event_name),
        field("sort_order", &RelationshipPhase::sort_order),
    }};
    return record;
}

const json::Record<NodePosition>& json_record(const NodePosition*) {
    static const json::Record<NodePosition> record{"NodePosition", {
        field("character_id", &NodePosition::character_id),
        field("x", &NodePosition::x),
        field("y", &NodePosition::y),
        field("pinned", &NodePosition::pinned),
    }};
    return record;
}

const json::Record<CanonSuggestion>& json_record(const CanonSuggestion*) {
    static const json::Record<CanonSuggestion> record{"CanonSuggestion", {
        field("id", &CanonSuggestion::id),
        field("name", &CanonSuggestion::name),
        field("subtitle", &CanonSuggestion::subtitle),
        field("entity_type", &CanonSuggestion::entity_type),
    }};
    return record;
}

}  // namespace pagora::db
