#include "importer/extraction_run.h"
#include "json/record_fwd.h"

#include <exception>
#include <future>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "ipc/command.h"
#include "json/record.h"
#include "providers/friendly_errors.h"
#include "providers/provider_chat.h"
#include "settings/settings_file.h"
#include "workspace/word_count.h"

using pagora::base::best_effort;
using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::ai_disabled_text;
using pagora::providers::build_provider_client;
using pagora::providers::friendly_provider_error;
using pagora::settings::Settings;
using pagora::settings::load_settings_for_command;

namespace pagora::importer {

const json::Record<ChapterText>& json_record(const ChapterText*) {
    static const json::Record<ChapterText> record{"ChapterText",
                                                  {
                                                      json::field("title", &ChapterText::title),
                                                      json::field("content", &ChapterText::content),
                                                  }};
    return record;
}

namespace {

constexpr std::size_t whole_chapter_words = 1350;
constexpr std::size_t window_words = 1200;
constexpr std::size_t window_overlap = 150;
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

std::string author_text(const ProviderError& error) {
    if (error.kind() == ProviderError::Kind::connection_failed && error.text() == ai_disabled_text) {
        return ai_disabled_text;
    }
    return friendly_provider_error(error);
}

/// What one chunk's passes gave, gathered into the run's lists.
struct Gathered {
    ExtractionBatches batches;
    ChapterNameSets character_names;
    ChapterNameSets location_names;
    ChapterNameSets item_names;
    std::size_t failed_passes = 0;
    std::size_t unreached_passes = 0;
    std::optional<ProviderError> last_error;

    explicit Gathered(std::size_t chapters)
        : character_names(chapters), location_names(chapters), item_names(chapters) {}

    /// Counts a pass that ended without a reply; answers whether it did.
    bool failed(const PassOutcome& outcome) {
        if (outcome.reply) return false;
        ++failed_passes;
        if (outcome.provider_error) {
            ++unreached_passes;
            last_error = outcome.provider_error;
        }
        return true;
    }

    void add(const ExtractionChunk& chunk, const PassOutcome& characters, const PassOutcome& world,
             const PassOutcome& relationships) {
        auto chapter = static_cast<std::size_t>(chunk.chapter_index);
        if (!failed(characters)) {
            auto read = parse_reply_array(*characters.reply, static_cast<const ExtractedCharacter*>(nullptr));
            if (!read) ++failed_passes;
            else {
                for (const ExtractedCharacter& character : *read) character_names[chapter].insert(character.name);
                if (!read->empty()) batches.characters.push_back(std::move(*read));
            }
        }
        if (!failed(world)) {
            auto read = parse_reply_object(*world.reply);
            if (!read) ++failed_passes;
            else {
                for (const ExtractedLocation& location : read->locations) location_names[chapter].insert(location.name);
                for (const ExtractedItem& item : read->items) item_names[chapter].insert(item.name);
                for (ExtractedEvent& event : read->events) event.chapter_index = chunk.chapter_index;
                if (!read->locations.empty()) batches.locations.push_back(std::move(read->locations));
                if (!read->items.empty()) batches.items.push_back(std::move(read->items));
                if (!read->events.empty()) batches.events.push_back(std::move(read->events));
            }
        }
        if (!failed(relationships)) {
            auto read = parse_reply_array(*relationships.reply, static_cast<const ExtractedRelationship*>(nullptr));
            if (!read) ++failed_passes;
            else if (!read->empty()) batches.relationships.push_back(std::move(*read));
        }
    }
};

/// Starts one pass on a thread of its own; a pass that throws ends as a failure.
std::future<PassOutcome> start_pass(ExtractionPass pass, const std::string& model, const ExtractionChunk& chunk,
                                    const ExtractionJob& job) {
    return std::async(std::launch::async, [pass, model, chunk, &job] {
        try {
            return run_extraction_pass(pass, model, chunk, job);
        } catch (const std::exception& error) {
            return PassOutcome{std::nullopt, error.what(), std::nullopt};
        } catch (...) {
            return PassOutcome{std::nullopt, "pass ended abnormally", std::nullopt};
        }
    });
}

void end_cancelled(const ipc::Channel& events) {
    log()->info("Extraction cancelled by user");
    send(events, json::Json{{"type", "cancelled"}});
}

}  // namespace

SleepPreventionGuard::SleepPreventionGuard() : inhibitor_("Analysing a manuscript") {
    if (inhibitor_.held()) log()->info("Sleep prevention: acquired (logind inhibitor)");
    else log()->info("Sleep prevention: not available ({})", inhibitor_.failure());
}

SleepPreventionGuard::~SleepPreventionGuard() {
    inhibitor_.release();
    log()->info("Sleep prevention: released");
}

std::vector<ExtractionChunk> chunk_chapters(const std::vector<ChapterText>& chapters) {
    std::vector<ExtractionChunk> chunks;
    for (std::size_t position = 0; position < chapters.size(); ++position) {
        const ChapterText& chapter = chapters[position];
        std::vector<std::string_view> words = workspace::split_words(chapter.content);
        if (words.empty()) continue;
        std::string header = "[Chapter: " + chapter.title + "]\n\n";
        auto add = [&](std::string body, std::size_t count) {
            chunks.push_back({header + body, chunks.size(), position, count});
        };
        if (words.size() <= whole_chapter_words) {
            add(chapter.content, words.size());
            continue;
        }
        for (std::size_t start = 0;;) {
            std::size_t end = std::min(start + window_words, words.size());
            std::string body;
            for (std::size_t index = start; index < end; ++index) {
                if (index > start) body += ' ';
                body += words[index];
            }
            add(std::move(body), end - start);
            if (start + window_words >= words.size()) break;
            start = end - window_overlap;
        }
    }
    return chunks;
}

void run_entity_extraction(const std::vector<ChapterText>& chapters, const ipc::Channel& events,
                           ExtractionState& state, const ExtractionClock& clock) {
    auto cancel_flag = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(state.mutex);
        state.cancel_flag = cancel_flag;
    }
    SleepPreventionGuard guard;
    Settings settings = load_settings_for_command();
    const std::optional<ProviderClient> client = build_provider_client(settings);
    const std::string model = settings.summarise_model;

    std::vector<ExtractionChunk> chunks = chunk_chapters(chapters);
    log()->info("Starting entity extraction: {} chunks, 3 passes per chunk (parallel)", chunks.size());

    ExtractionJob job{&client, cancel_flag, std::make_shared<std::counting_semaphore<3>>(3), events, clock};
    Gathered gathered(chapters.size());
    auto cancelled = [&] { return cancel_flag->load(std::memory_order_relaxed); };
    for (std::size_t number = 1; number <= chunks.size(); ++number) {
        if (cancelled()) return end_cancelled(events);
        const ExtractionChunk& chunk = chunks[number - 1];
        send_event(events, "progress", {{"chunk", number}, {"total_chunks", chunks.size()}});
        std::future<PassOutcome> characters = start_pass(ExtractionPass::characters, model, chunk, job);
        std::future<PassOutcome> world = start_pass(ExtractionPass::world, model, chunk, job);
        std::future<PassOutcome> relationships = start_pass(ExtractionPass::relationships, model, chunk, job);
        PassOutcome character_outcome = characters.get();
        PassOutcome world_outcome = world.get();
        PassOutcome relationship_outcome = relationships.get();
        if (cancelled()) return end_cancelled(events);
        gathered.add(chunk, character_outcome, world_outcome, relationship_outcome);
    }
    // A run whose every call failed found nothing: that is the failure's text, not an empty success.
    if (!chunks.empty() && gathered.unreached_passes == chunks.size() * pass_count && gathered.last_error) {
        std::string text = author_text(*gathered.last_error);
        log()->error("Extraction failed: every request failed: {}", gathered.last_error->display());
        send_event(events, "error", text);
        return;
    }
    if (cancelled()) return end_cancelled(events);
    ExtractionResult result;
    try {
        result = merge_extraction_batches(gathered.batches, gathered.character_names, gathered.location_names,
                                          gathered.item_names, chapters.size(), cancelled);
    } catch (const ExtractionCancelled&) {
        return end_cancelled(events);
    }
    log()->info("Extraction complete: {} characters, {} locations, {} items, {} events, {} relationships",
                result.characters.size(), result.locations.size(), result.items.size(), result.events.size(),
                result.relationships.size());
    json::Json data = json::to_json(result);
    data["failed_passes"] = gathered.failed_passes;
    send_event(events, "done", std::move(data));
}

void cancel_extraction(ExtractionState& state) {
    std::lock_guard lock(state.mutex);
    if (state.cancel_flag) state.cancel_flag->store(true, std::memory_order_relaxed);
}

void register_extraction_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("extract_entities", RunMode::task, {"chapters", "onEvent"},
                              [](const std::vector<ChapterText>& chapters, ipc::Channel events, ExtractionState& state) {
                                  run_entity_extraction(chapters, events, state);
                              }));
    registry.add(ipc::command("cancel_extraction", RunMode::task, {},
                              [](ExtractionState& state) { cancel_extraction(state); }));
}

}  // namespace pagora::importer
