/// The records that extraction replies are read into and that the extraction's final event carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record_fwd.h"

namespace pagora::importer {

struct ExtractedCharacter {
    std::string name;
    std::vector<std::string> aliases;
    std::string role;
    std::string description;
    std::string personality;
    std::string appearance;
    std::uint32_t mentions = 0;
    bool operator==(const ExtractedCharacter&) const = default;
};

struct ExtractedLocation {
    std::string name;
    std::string location_type;
    std::string description;
    std::uint32_t mentions = 0;
    bool operator==(const ExtractedLocation&) const = default;
};

struct ExtractedItem {
    std::string name;
    std::string item_type;
    std::string description;
    std::string significance;
    std::uint32_t mentions = 0;
    bool operator==(const ExtractedItem&) const = default;
};

struct ExtractedEvent {
    std::string name;
    std::string description;
    std::optional<std::uint64_t> chapter_index;
    bool operator==(const ExtractedEvent&) const = default;
};

struct ExtractedRelationshipChange {
    std::string new_type;
    std::string new_label;
    std::string trigger;
    bool operator==(const ExtractedRelationshipChange&) const = default;
};

struct ExtractedRelationship {
    std::string character_a;
    std::string character_b;
    std::string relationship_type;
    std::string label;
    std::string description;
    std::vector<ExtractedRelationshipChange> changes;
    bool operator==(const ExtractedRelationship&) const = default;
};

/// The whole reply of the world pass.
struct ExtractedWorld {
    std::vector<ExtractedLocation> locations;
    std::vector<ExtractedItem> items;
    std::vector<ExtractedEvent> events;
    bool operator==(const ExtractedWorld&) const = default;
};

const json::Record<ExtractedCharacter>& json_record(const ExtractedCharacter*);
const json::Record<ExtractedLocation>& json_record(const ExtractedLocation*);
const json::Record<ExtractedItem>& json_record(const ExtractedItem*);
const json::Record<ExtractedEvent>& json_record(const ExtractedEvent*);
const json::Record<ExtractedRelationshipChange>& json_record(const ExtractedRelationshipChange*);
const json::Record<ExtractedRelationship>& json_record(const ExtractedRelationship*);
const json::Record<ExtractedWorld>& json_record(const ExtractedWorld*);

/// The reply without surrounding white space and without a Markdown code fence ("```" or "```json").
std::string strip_code_fence(std::string_view reply);

/// Reads the stretch from the first "[" to the last "]" as a list of characters; nothing on failure,
/// after the warning that names the reply's first 200 bytes. Characters whose name is empty after
/// trimming are dropped.
std::optional<std::vector<ExtractedCharacter>> parse_reply_array(std::string_view reply,
                                                                 const ExtractedCharacter* tag);
/// The same for relationships; one whose either end is empty after trimming is dropped.
std::optional<std::vector<ExtractedRelationship>> parse_reply_array(std::string_view reply,
                                                                    const ExtractedRelationship* tag);
/// Reads the stretch from the first "{" to the last "}" as the world pass's reply; locations, items
/// and events with an empty name are dropped.
std::optional<ExtractedWorld> parse_reply_object(std::string_view reply);

}  // namespace pagora::importer
