/// The entity extraction run: chunking the chapters, three passes per chunk, the merge and its events.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/sleep_inhibitor.h"
#include "importer/extraction_merge.h"
#include "importer/extraction_passes.h"
#include "ipc/channel.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::importer {

/// The cancel flag of the newest run, shared by `extract_entities` and `cancel_extraction`.
struct ExtractionState {
    std::mutex mutex;
    std::shared_ptr<std::atomic<bool>> cancel_flag;
};

/// One chapter as the interface sends it.
struct ChapterText {
    std::string title;
    std::string content;
};
const json::Record<ChapterText>& json_record(const ChapterText*);

/// Keeps the machine awake from the start of a run to its end, and logs both.
class SleepPreventionGuard {
public:
    SleepPreventionGuard();
    ~SleepPreventionGuard();
    SleepPreventionGuard(const SleepPreventionGuard&) = delete;
    SleepPreventionGuard& operator=(const SleepPreventionGuard&) = delete;

private:
    base::SleepInhibitor inhibitor_;
};

/// Whole chapters up to 1,350 words with their own spacing, longer ones as 1,200-word windows that
/// overlap by 150; chapters without words give no chunk but keep their position.
std::vector<ExtractionChunk> chunk_chapters(const std::vector<ChapterText>& chapters);

/// One whole run, its events sent on `events`. Throws AppError ("Settings error: …") when the
/// settings cannot be loaded.
void run_entity_extraction(const std::vector<ChapterText>& chapters, const ipc::Channel& events,
                           ExtractionState& state, const ExtractionClock& clock = real_extraction_clock());

/// Sets the newest run's flag, if a run was ever started.
void cancel_extraction(ExtractionState& state);

/// `extract_entities` and `cancel_extraction`, run as tasks.
void register_extraction_commands(ipc::Registry& registry);

}  // namespace pagora::importer
