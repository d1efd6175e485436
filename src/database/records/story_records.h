/// Story-bible records as the database reads them and the commands return them (JSON keys in order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record_fwd.h"

namespace pagora::db {

struct Character {
    std::string id;
    std::string name;
    std::string aliases = "[]";  ///< JSON array text, stored and returned unparsed
    std::string role = "supporting";
    std::string description;
    std::string appearance;
    std::string personality;
    std::string speaking_style;
    std::string backstory;
    std::string goals;
    std::string strengths;
    std::string weaknesses;
    std::string arc_notes;
    std::string featured_image;
};

struct Location {
    std::string id;
    std::string name;
    std::string aliases = "[]";
    std::optional<std::string> parent_id;
    std::string location_type;
    std::string description;
    std::string mood;
    std::string sensory;
    std::string history;
    std::string featured_image;
};

struct Item {
    std::string id;
    std::string name;
    std::string item_type;
    std::string created_date;
    std::string description;
    std::string provenance;
    std::string significance;
    bool requires_resolution = false;
    std::optional<std::string> introduced_in_scene_id;
    std::optional<std::string> resolved_in_scene_id;
    std::string featured_image;
};

struct WorldEntry {
    std::string id;
    std::string name;
    std::string category = "general";
    std::string content;
    std::string featured_image;
};

struct KnowledgeEntry {
    std::string id;
    std::string entity_type;
    std::string entity_id;
    std::string event_id;
    std::optional<std::string> event_name;
    std::optional<std::string> timeline_id;
    std::optional<std::string> timeline_name;
    std::string content;
};

struct Timeline {
    std::string id;
    std::string name;
    std::int32_t sort_order = 0;
    std::optional<std::string> branch_from_event_id;
    std::string color = "#60a5fa";
};

struct TimelineEvent {
    std::string id;
    std::string timeline_id;
    std::string name;
    std::string description;
    std::int32_t sort_order = 0;
    bool is_shared = false;
    std::optional<std::string> event_date;
};

struct EventLink {
    std::string event_id_a;
    std::string event_id_b;
};

struct TimelineEntity {
    std::string timeline_id;
    std::string entity_type;
    std::string entity_id;
    std::int32_t sort_order = 0;
};

struct Relationship {
    std::string id;
    std::string character_a_id;
    std::string character_b_id;
    std::optional<std::string> character_a_name;
    std::optional<std::string> character_b_name;
    std::string type = "custom";
    std::string label;
    bool bidirectional = true;
    std::optional<std::string> event_id;
};

struct RelationshipPhase {
    std::string id;
    std::string relationship_id;
    std::string type = "custom";
    std::string label;
    std::optional<std::string> start_event_id;
    std::optional<std::string> end_event_id;
    std::optional<std::string> start_event_name;
    std::optional<std::string> end_event_name;
    std::int32_t sort_order = 0;
};

struct NodePosition {
    std::string character_id;
    double x = 0;
    double y = 0;
    bool pinned = false;
};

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
