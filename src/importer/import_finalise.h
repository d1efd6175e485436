/// Finalising an import: the accepted characters, locations, items, events and relationships written
/// into the new project's story bible, and the analysed chapters' scenes linked to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/records/story_records.h"
#include "json/record_fwd.h"

namespace pagora::importer {

/// A character the author kept: its aliases as a list, its role as the analysis named it (no role by
/// default) and the character fields an import writes.
struct FinaliseCharacter : db::Character {
    FinaliseCharacter() : db::Character{.role = ""} {}
    std::vector<std::string> alias_names;
};

struct FinaliseLocation {
    std::string name, location_type, description;
};

struct FinaliseItem {
    std::string name, item_type, description, significance;
};

struct FinaliseEvent {
    std::string name, description;
};

struct FinaliseRelationshipChange {
    std::string new_type, new_label, trigger;
};

struct FinaliseRelationship {
    std::string character_a, character_b, relationship_type, label;
    std::vector<FinaliseRelationshipChange> changes;
};

struct FinaliseChapterEntities {
    std::uint64_t chapter_index = 0;
    std::vector<std::string> character_names, location_names, item_names;
};

struct FinaliseResult {
    std::uint32_t characters_added = 0, locations_added = 0, items_added = 0, events_added = 0,
                  relationships_added = 0;
};

const json::Record<FinaliseCharacter>& json_record(const FinaliseCharacter*);
const json::Record<FinaliseLocation>& json_record(const FinaliseLocation*);
const json::Record<FinaliseItem>& json_record(const FinaliseItem*);
const json::Record<FinaliseEvent>& json_record(const FinaliseEvent*);
const json::Record<FinaliseRelationshipChange>& json_record(const FinaliseRelationshipChange*);
const json::Record<FinaliseRelationship>& json_record(const FinaliseRelationship*);
const json::Record<FinaliseChapterEntities>& json_record(const FinaliseChapterEntities*);
const json::Record<FinaliseResult>& json_record(const FinaliseResult*);

/// A role as stored: trimmed and lower-cased, "supporting" for anything but the six the database takes.
std::string normalised_role(const std::string& role);

/// Writes the accepted entries in one transaction, so a failure part-way changes nothing. The project
/// id must be a canonical UUID whose working directory exists ("invalid" otherwise).
FinaliseResult write_finalised_entities(const std::string& project_id, const std::vector<FinaliseCharacter>& characters,
                                        const std::vector<FinaliseLocation>& locations,
                                        const std::vector<FinaliseItem>& items,
                                        const std::vector<FinaliseEvent>& events,
                                        const std::vector<FinaliseRelationship>& relationships,
                                        const std::optional<std::vector<FinaliseChapterEntities>>& chapter_entities);

}  // namespace pagora::importer
