/// The story-bible entity records: characters, locations, items, world entries and knowledge entries.
#pragma once

#include <optional>
#include <string>

#include "json/record.h"

namespace pagora {

struct Character {
    std::string id;
    std::string name;
    std::string aliases = "[]";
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

const json::Record<Character>& json_record(const Character*);
const json::Record<Location>& json_record(const Location*);
const json::Record<Item>& json_record(const Item*);
const json::Record<WorldEntry>& json_record(const WorldEntry*);
const json::Record<KnowledgeEntry>& json_record(const KnowledgeEntry*);

}  // namespace pagora
