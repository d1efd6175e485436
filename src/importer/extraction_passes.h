/// The three model passes of every extraction chunk: their prompts, the request, retries and rate-limit waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>

#include "ipc/channel.h"
#include "providers/provider_client.h"
#include "providers/provider_error.h"
#include "providers/provider_types.h"

namespace pagora::importer {

enum class ExtractionPass : std::uint8_t { characters, world, relationships };

/// "characters", "world" or "relationships", as log lines name the pass.
const char* pass_name(ExtractionPass pass);
std::string_view pass_prompt(ExtractionPass pass);

/// One unit of work: the chapter header and the chunk's words.
struct ExtractionChunk {
    std::string text;
    std::uint64_t chunk_index = 0;
    std::uint64_t chapter_index = 0;
    std::uint64_t word_count = 0;
};

/// How a pass waits: one call per second of a rate-limit wait. Tests replace it.
struct ExtractionClock {
    std::function<void()> sleep_one_second;
};
ExtractionClock real_extraction_clock();

/// What all pass tasks of one run share.
struct ExtractionJob {
    const std::optional<providers::ProviderClient>* client = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel_flag;
    std::shared_ptr<std::counting_semaphore<3>> permits;
    ipc::Channel events;
    ExtractionClock clock;
};

/// A pass's end: the reply text, or the failure's one line and, when the model could not be reached,
/// the provider's error.
struct PassOutcome {
    std::optional<std::string> reply;
    std::string failure;
    std::optional<providers::ProviderError> provider_error;
};

/// The request of one pass: system prompt, the chunk as the user message, temperature 0.1, 1536 or
/// 3072 output tokens, context 4096, keep-alive "0", thinking off.
providers::ChatArgs extraction_request(ExtractionPass pass, const std::string& model, const std::string& chunk_text);

/// One model call; a failure's text is "LLM call failed: " and the provider error's line.
PassOutcome request_extraction(ExtractionPass pass, const std::string& model, const std::string& chunk_text,
                               const std::optional<providers::ProviderClient>& client);

/// Runs one pass to its end under one permit: up to three rate-limit waits of 60, 90 and 120 seconds
/// (left within a second of a cancel, as "Cancelled"), then one immediate retry after another failure.
PassOutcome run_extraction_pass(ExtractionPass pass, const std::string& model, const ExtractionChunk& chunk,
                                const ExtractionJob& job);

}  // namespace pagora::importer
