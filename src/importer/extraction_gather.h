/// A chunk's passes: each started on a thread of its own, and what they gave gathered into an extraction
/// run's lists.
#pragma once

#include <cstddef>
#include <future>
#include <optional>
#include <string>

#include "importer/extraction_merge.h"
#include "importer/extraction_passes.h"

namespace pagora::importer {

/// Starts one pass on a thread of its own; a pass that throws ends as a failure.
std::future<PassOutcome> start_pass(ExtractionPass pass, const std::string& model, const ExtractionChunk& chunk,
                                    const ExtractionJob& job);

/// What one chunk's passes gave, gathered into the run's lists.
struct Gathered {
    ExtractionBatches batches;
    ChapterNameSets character_names;
    ChapterNameSets location_names;
    ChapterNameSets item_names;
    std::size_t failed_passes = 0;
    std::size_t unreached_passes = 0;
    std::optional<providers::ProviderError> last_error;

    explicit Gathered(std::size_t chapters)
        : character_names(chapters), location_names(chapters), item_names(chapters) {}

    /// Counts a pass that ended without a reply; answers whether it did.
    bool failed(const PassOutcome& outcome);
    /// Adds the replies of a chunk's three passes, counting those that failed or did not read.
    void add(const ExtractionChunk& chunk, const PassOutcome& characters, const PassOutcome& world,
             const PassOutcome& relationships);
};

}  // namespace pagora::importer
