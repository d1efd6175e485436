/// Story-bible records as the database reads them and the commands return them (JSON keys in order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record_fwd.h"

namespace pagora::db {

// The records' members, declared with their field rows in story_fields.def.
#define PAGORA_FIELDS_FILE "database/records/story_fields.def"
#include "database/records/record_members.inc"

/// One entry of the mention picker's suggestions.
struct CanonSuggestion {
    std::string id;
    std::string name;
    std::string subtitle;
    std::string entity_type;
};

const json::Record<Character>& json_record(const Character*);
const json::Record<Location>& json_record(const Location*);
const json::Record<Item>& json_record(const Item*);
const json::Record<WorldEntry>& json_record(const WorldEntry*);
const json::Record<KnowledgeEntry>& json_record(const KnowledgeEntry*);
const json::Record<Timeline>& json_record(const Timeline*);
const json::Record<TimelineEvent>& json_record(const TimelineEvent*);
const json::Record<EventLink>& json_record(const EventLink*);
const json::Record<TimelineEntity>& json_record(const TimelineEntity*);
const json::Record<Relationship>& json_record(const Relationship*);
const json::Record<RelationshipPhase>& json_record(const RelationshipPhase*);
const json::Record<NodePosition>& json_record(const NodePosition*);
const json::Record<CanonSuggestion>& json_record(const CanonSuggestion*);

}  // namespace pagora::db
