/*
 * Hands out one shared JSON record for each story-bible type. The overloads differ only in the
 * type of their unread pointer argument, which lets generic code pick a record from a type alone.
 * Records with a field table are derived from it by json_record_from, so a change of their fields
 * belongs in the table and not here. CanonSuggestion has no field table and names its keys
 * directly.
 */
#include "database/records/story_records.h"
#include "database/field_codecs.h"
#include "database/records/story_fields.h"
#include "json/record.h"

namespace pagora::db {

// The language initialises the static once even when threads race to the first call, and the
// reference stays valid until the statics are destroyed at exit.
const json::Record<Character>& json_record(const Character*) {
    static const json::Record<Character> record = json_record_from(character_fields());
    return record;
}

const json::Record<Location>& json_record(const Location*) {
    static const json::Record<Location> record = json_record_from(location_fields());
    return record;
}

const json::Record<Item>& json_record(const Item*) {
    static const json::Record<Item> record = json_record_from(item_fields());
    return record;
}

const json::Record<WorldEntry>& json_record(const WorldEntry*) {
    static const json::Record<WorldEntry> record = json_record_from(world_entry_fields());
    return record;
}

const json::Record<KnowledgeEntry>& json_record(const KnowledgeEntry*) {
    static const json::Record<KnowledgeEntry> record = json_record_from(knowledge_entry_fields());
    return record;
}

const json::Record<Timeline>& json_record(const Timeline*) {
    static const json::Record<Timeline> record = json_record_from(timeline_fields());
    return record;
}

const json::Record<TimelineEvent>& json_record(const TimelineEvent*) {
    static const json::Record<TimelineEvent> record = json_record_from(timeline_event_fields());
    return record;
}

const json::Record<EventLink>& json_record(const EventLink*) {
    static const json::Record<EventLink> record = json_record_from(event_link_fields());
    return record;
}

const json::Record<TimelineEntity>& json_record(const TimelineEntity*) {
    static const json::Record<TimelineEntity> record = json_record_from(timeline_entity_fields());
    return record;
}

const json::Record<Relationship>& json_record(const Relationship*) {
    static const json::Record<Relationship> record = json_record_from(relationship_fields());
    return record;
}

const json::Record<RelationshipPhase>& json_record(const RelationshipPhase*) {
    static const json::Record<RelationshipPhase> record = json_record_from(relationship_phase_fields());
    return record;
}

const json::Record<NodePosition>& json_record(const NodePosition*) {
    static const json::Record<NodePosition> record = json_record_from(node_position_fields());
    return record;
}

using json::field;

// The struct is written out in the header instead of coming from story_fields.def, so its members
// and these lines must be kept in step by hand.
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
