/// Merging the records of every chunk into one de-duplicated extraction result.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "importer/extraction_records.h"

namespace pagora::importer {

/// The names that the passes returned for one chapter.
struct ChapterEntities {
    std::uint64_t chapter_index = 0;
    std::vector<std::string> character_names;
    std::vector<std::string> location_names;
    std::vector<std::string> item_names;
};
const json::Record<ChapterEntities>& json_record(const ChapterEntities*);

struct ExtractionResult {
    std::vector<ExtractedCharacter> characters;
    std::vector<ExtractedLocation> locations;
    std::vector<ExtractedItem> items;
    std::vector<ExtractedEvent> events;
    std::vector<ExtractedRelationship> relationships;
    std::vector<ChapterEntities> chapter_entities;
};
const json::Record<ExtractionResult>& json_record(const ExtractionResult*);

/// What the run gathered: per kind, one batch per pass reply that gave records, in chunk order.
struct ExtractionBatches {
    std::vector<std::vector<ExtractedCharacter>> characters;
    std::vector<std::vector<ExtractedLocation>> locations;
    std::vector<std::vector<ExtractedItem>> items;
    std::vector<std::vector<ExtractedEvent>> events;
    std::vector<std::vector<ExtractedRelationship>> relationships;
};

/// One set of exact names per chapter of the run.
using ChapterNameSets = std::vector<std::set<std::string>>;

/// Unicode lower case, then without white space at either end.
std::string normalise_entity_name(std::string_view name);

/// Whether two names name one entity: equal after normalising, or the words of one are a run of
/// consecutive words of the other ("Anna" and "Anna Grey", but not "Ann" and "Joanna").
bool names_match(std::string_view a, std::string_view b);

/// The merge stopped because the run was cancelled.
struct ExtractionCancelled : std::runtime_error {
    ExtractionCancelled() : std::runtime_error("extraction cancelled") {}
};

/// Merges in time about linear in the number of records (names are found by their runs of words), and
/// throws ExtractionCancelled soon after `cancelled` answers true.
ExtractionResult merge_extraction_batches(const ExtractionBatches& batches, const ChapterNameSets& character_names,
                                          const ChapterNameSets& location_names, const ChapterNameSets& item_names,
                                          std::size_t chapter_count, const std::function<bool()>& cancelled = {});

/// One entry per chapter that has any name, in chapter order.
std::vector<ChapterEntities> clone_chapter_entity_sets(const ChapterNameSets& character_names,
                                                       const ChapterNameSets& location_names,
                                                       const ChapterNameSets& item_names, std::size_t chapter_count);

}  // namespace pagora::importer
