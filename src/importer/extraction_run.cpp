/*
 * Drives a whole extraction from chapters to a final event. The run publishes a fresh cancel flag,
 * loads the settings, cuts the chapters into chunks and sends three passes per chunk to the model,
 * gathering their outcomes chunk by chunk before one merge. It ends by sending "done", "error" or
 * "cancelled", unless an exception leaves it first. cancel_extraction comes from another thread
 * and touches the run through the flag alone.
 */
#include "importer/extraction_run.h"
#include "json/record_fwd.h"

#include <exception>
#include <future>

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "importer/extraction_gather.h"
#include "json/record.h"
#include "providers/friendly_errors.h"
#include "providers/provider_chat.h"
#include "settings/settings_file.h"

using pagora::base::best_effort;
using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::ai_disabled_text;
using pagora::providers::build_provider_client;
using pagora::providers::friendly_provider_error;
using pagora::settings::Settings;
using pagora::settings::load_settings_for_command;

namespace pagora::importer {

namespace {

// Must equal the number of passes started per chunk in the loop below, or the test for a run that
// failed throughout goes wrong.
constexpr std::size_t pass_count = 3;

std::shared_ptr<spdlog::logger> log() { return logging::target("app_lib::commands_import"); }

/// A send to a window that went away is dropped; the run goes on.
void send(const ipc::Channel& events, const json::Json& event) {
    best_effort("send an extraction event", [&] {
        events.send(event);
    });
}

void send_event(const ipc::Channel& events, const char* type, json::Json data) {
    best_effort("send an extraction event", [&] {
        events.send_event(type, std::move(data));
    });
}

// The notice that AI is disabled is already worded for the author, so it goes out unchanged; other
// errors are translated first. Both kind and text must match.
std::string author_text(const ProviderError& error) {
    if (error.kind() == ProviderError::Kind::connection_failed && error.text() == ai_disabled_text) {
        return ai_disabled_text;
    }
    return friendly_provider_error(error);
}

// The event has a type and no data, so it is built by hand and sent whole.
void end_cancelled(const ipc::Channel& events) {
    log()->info("Extraction cancelled by user");
    json::Json cancelled = json::Json::object();
    cancelled["type"] = "cancelled";
    send(events, cancelled);
}

}  // namespace

SleepPreventionGuard::SleepPreventionGuard() : inhibitor_("Analysing a manuscript") {
    if (inhibitor_.held()) log()->info("Sleep prevention: acquired (logind inhibitor)");
    else log()->info(fmt::format("Sleep prevention: not available ({})", inhibitor_.failure()));
}

SleepPreventionGuard::~SleepPreventionGuard() {
    // Released by hand so that the log line below is written after the release, not before it.
    inhibitor_.release();
    log()->info("Sleep prevention: released");
}

void run_entity_extraction(const std::vector<ChapterText>& chapters, const ipc::Channel& events,
                           ExtractionState& state, const ExtractionClock& clock) {
    // Each run gets its own flag, so a cancel meant for an earlier run cannot stop this one, and
    // an earlier run keeps the flag it started with.
    auto cancel_flag = std::make_shared<std::atomic<bool>>(false);
    {
        // Held just for the assignment; holding it through the run would block cancel_extraction
        // until there was nothing left to cancel.
        std::lock_guard lock(state.mutex);
        state.cancel_flag = cancel_flag;
    }
    SleepPreventionGuard guard;
    Settings settings = load_settings_for_command();
    const std::optional<ProviderClient> client = build_provider_client(settings);
    const std::string model = settings.summarise_model;

    std::vector<ExtractionChunk> chunks = chunk_chapters(chapters);
    log()->info(fmt::format("Starting entity extraction: {} chunks, 3 passes per chunk (parallel)", chunks.size()));

    // The job points at the local client, so the passes must finish before this function returns;
    // the get() calls below wait for them.
    ExtractionJob job{&client, cancel_flag, std::make_shared<std::counting_semaphore<3>>(3), events, clock};
    Gathered gathered(chapters.size());
    auto cancelled = [&] { return cancel_flag->load(std::memory_order_relaxed); };
    for (std::size_t number = 1; number <= chunks.size(); ++number) {
        if (cancelled()) return end_cancelled(events);
        const ExtractionChunk& chunk = chunks[number - 1];
        json::Json progress = json::Json::object();
        progress["chunk"] = number;
        progress["total_chunks"] = chunks.size();
        send_event(events, "progress", std::move(progress));
        // All three are started before the first get(), so they can overlap and a chunk takes
        // about as long as its slowest pass.
        std::future<PassOutcome> characters = start_pass(ExtractionPass::characters, model, chunk, job);
        std::future<PassOutcome> world = start_pass(ExtractionPass::world, model, chunk, job);
        std::future<PassOutcome> relationships = start_pass(ExtractionPass::relationships, model, chunk, job);
        PassOutcome character_outcome = characters.get();
        PassOutcome world_outcome = world.get();
        PassOutcome relationship_outcome = relationships.get();
        // Checked again because a pass cancelled during a wait comes back without a reply, and add
        // would take it for a failed one.
        if (cancelled()) return end_cancelled(events);
        gathered.add(chunk, character_outcome, world_outcome, relationship_outcome);
    }
    // A run whose every call failed found nothing: that is the failure's text, not an empty success.
    if (!chunks.empty() && gathered.unreached_passes == chunks.size() * pass_count && gathered.last_error) {
        // With 4 chunks this needs all 12 passes unreached; with 11 the run goes on to merge what
        // it has. Without the test for empty chunks, 0 would equal 0.
        std::string text = author_text(*gathered.last_error);
        log()->error(fmt::format("Extraction failed: every request failed: {}", gathered.last_error->display()));
        send_event(events, "error", text);
        return;
    }
    if (cancelled()) return end_cancelled(events);
    ExtractionResult result;
    try {
        // The merge receives the cancel check as a callback, and its ExtractionCancelled leads to
        // the same ending as a cancel in the loop.
        result = merge_extraction_batches(gathered.batches, gathered.character_names, gathered.location_names,
                                          gathered.item_names, chapters.size(), cancelled);
    } catch (const ExtractionCancelled&) {
        return end_cancelled(events);
    }
    log()->info(fmt::format("Extraction complete: {} characters, {} locations, {} items, {} events, {} relationships",
                            result.characters.size(), result.locations.size(), result.items.size(),
                            result.events.size(), result.relationships.size()));
    json::Json data = json::to_json(result);
    // Added after the conversion because ExtractionResult's record has no such key.
    data["failed_passes"] = gathered.failed_passes;
    send_event(events, "done", std::move(data));
}

void cancel_extraction(ExtractionState& state) {
    std::lock_guard lock(state.mutex);
    // The flag is null until a first run starts. Setting it stops nothing at once: the run sees it
    // at its next check, and a waiting pass within about a second.
    if (state.cancel_flag) state.cancel_flag->store(true, std::memory_order_relaxed);
}

}  // namespace pagora::importer
