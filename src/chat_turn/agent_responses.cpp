// One iteration's request and its response, streamed or whole, and the wrap-up of a spent budget.
#include "chat_turn/agent_loop_steps.h"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "base/logging.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/progress_status.h"
#include "providers/friendly_errors.h"
#include "providers/provider_chat.h"
#include "providers/streams/provider_stream.h"
#include "text/utf8_text.h"

using pagora::providers::ProviderError;
using pagora::providers::ProviderRole;
using pagora::providers::ProviderRequest;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderStreamEvent;
using pagora::providers::StreamHandle;
using pagora::providers::friendly_provider_error;
using pagora::providers::friendly_stream_error;
using pagora::providers::nearest_float;
using pagora::providers::new_provider_message;
using pagora::providers::provider_chat;
using pagora::providers::stream_chat_with_tools;
using pagora::settings::ProviderType;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

// Sent by wrap_up as a user message, after the rest of the conversation.
constexpr const char* wrap_up_text =
    "[System: You have used all available tool calls for this turn. Please provide a brief summary of what you have "
    "done so far and, if there is anything you were unable to finish, mention what you would still like to do next.]";
// Counts retries after the first call, so a request is tried up to four times. The status text in
// whole_response spells out its own "/3" and has to change along with this.
constexpr int rate_limit_retries = 3;

/// Sleeps for the delay; false when the turn was cancelled meanwhile.
bool pause_unless_cancelled(const TurnSetup& setup, std::chrono::seconds delay) {
    auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
        if (setup.cancelled()) return false;
        // Sleeping in short steps lets a cancellation end the wait after about 20 ms instead of
        // after the full delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Catches a cancellation that came during the last step.
    return !setup.cancelled();
}

// Looks for the words anywhere in the lowercased text, so "insufficient_quota" matches.
// whole_response uses this to avoid waiting on a spent allowance, which a few seconds will not
// restore.
bool is_quota_error(const ProviderError& error) {
    std::string lowered = to_lower_unicode(error.text());
    for (const char* word : {"quota", "insufficient", "billing", "exceeded"}) {
        if (lowered.find(word) != std::string::npos) return true;
    }
    return false;
}

/// An open period of thinking while a stream runs; closing it adds its whole seconds.
struct ThinkingPeriod {
    bool running = false;
    std::chrono::steady_clock::time_point started{};

    void open() {
        // Thinking arrives in many pieces; only the first of a run sets the start time.
        if (running) return;
        running = true;
        started = std::chrono::steady_clock::now();
    }
    void close(std::uint64_t& seconds) {
        if (!running) return;
        running = false;
        // Each period is cut to whole seconds before it is added: 2.9 s counts as 2, and two
        // periods of 1.6 s add up to 2, not 3.
        seconds += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
    }
};

}  // namespace

ProviderRequest iteration_request(const TurnSetup& setup, const PromptResult& prompt, const AgentLoopState& loop) {
    ProviderRequest request;
    // The messages are copied, so anything the request should contain must be in loop_messages
    // before this call.
    request.messages = loop.loop_messages;
    request.model = setup.settings.generation_model;
    request.temperature = nearest_float(setup.settings.generation_temperature);
    request.tools = prompt.tools;
    // The context size and keep-alive time are Ollama options and stay unset for other providers.
    if (setup.settings.provider_type == ProviderType::ollama) {
        request.num_ctx = setup.settings.ollama_num_ctx;
        request.keep_alive = setup.settings.ollama_keep_alive;
    }
    request.cancel = setup.cancel;
    return request;
}

// Forwards tokens and thinking to the page as they arrive, then waits for the assembled response,
// which is what the loop works with. The events serve the display and the timing; tool calls are
// read from the final response only.
std::optional<ProviderResponse> streamed_response(const TurnSetup& setup, AgentLoopState& loop,
                                                  ProviderRequest request) {
    std::optional<StreamHandle> handle;
    // The progress task runs until the first item arrives, so a model that is still loading keeps the
    // panel informed.
    std::optional<ProgressStatusTask> progress;
    progress.emplace(setup.events, setup.cancel, true);
    try {
        handle.emplace(stream_chat_with_tools(setup.client, std::move(request)));
    } catch (const ProviderError& error) {
        // The progress task is stopped before the error goes out. A cancelled turn gets no error,
        // since the failure may be just the result of the cancellation.
        progress.reset();
        if (!setup.cancelled()) send_chat_event(setup.events, ChatStreamEvent::error(friendly_provider_error(error)));
        return std::nullopt;
    }
    ThinkingPeriod thinking;
    bool stream_error = false;
    // The text so far (within the stream's byte bound), kept for a page let go while the answer streams.
    std::string received;
    if (handle->events) {
        while (std::optional<ProviderStreamEvent> event = handle->events->receive()) {
            progress.reset();
            if (setup.cancelled()) break;
            if (event->kind == ProviderStreamEvent::Kind::token) {
                // The first answer token ends a thinking period; if thinking resumes later, a new
                // one is opened and added to the same total.
                thinking.close(loop.thinking_secs);
                received += event->text;
                send_chat_event(setup.events, ChatStreamEvent::token(event->text));
            } else if (event->kind == ProviderStreamEvent::Kind::thinking) {
                thinking.open();
                send_chat_event(setup.events, ChatStreamEvent::thinking(event->text));
            } else if (event->kind == ProviderStreamEvent::Kind::error) {
                send_chat_event(setup.events, ChatStreamEvent::error(friendly_stream_error(event->text)));
                // Remembered so that the code after the loop neither keeps the partial text nor
                // waits for a response.
                stream_error = true;
                break;
            } else {
                // The end, or a cut at a limit of the stream, whose truncated answer then stands.
                if (event->cut) log()->warn("Answer stream cut: {}", event->text);
                thinking.close(loop.thinking_secs);
                break;
            }
        }
        handle->events.reset();
    }
    // Needed when no event ever arrived, as the reset inside the loop has not run then. Resetting
    // an empty optional does nothing.
    progress.reset();
    // A cancellation normally discards the text. It is kept only when the page has gone, no error
    // was sent and something was received; the partial text then goes back as a truncated response
    // without tool calls, which run_agent_loop takes as the final answer.
    if (setup.cancelled() && !stream_error && setup.page_gone() && !received.empty()) {
        ProviderResponse kept;
        kept.content = std::move(received);
        kept.truncated = true;
        kept.cut = providers::CutCause::let_go;
        loop.streamed_reply_seen = true;
        return kept;
    }
    // A cancelled stream is left at once: its final response, and any tool call in it, is never used.
    if (setup.cancelled() || stream_error) return std::nullopt;
    std::optional<ProviderResponse> response = handle->response.wait();
    if (!response) {
        send_chat_event(setup.events, ChatStreamEvent::error("Response channel closed unexpectedly"));
        return std::nullopt;
    }
    loop.streamed_reply_seen = true;
    return response;
}

std::optional<ProviderResponse> whole_response(const TurnSetup& setup, const ProviderRequest& request) {
    ProgressStatusTask progress(setup.events, setup.cancel, false);
    int attempt = 0;
    while (true) {
        try {
            ProviderResponse response = provider_chat(setup.client, request);
            progress.abort();
            // An answer that arrives after the cancellation is discarded.
            if (setup.cancelled()) return std::nullopt;
            return response;
        } catch (const ProviderError& error) {
            if (setup.cancelled()) return std::nullopt;
            bool rate_limited = error.kind() == ProviderError::Kind::api_error && error.status() == 429;
            // The quota words are checked on the first failure only. Once a retry has been made,
            // further 429 replies are retried whatever their text, until the three retries are
            // used up. Other errors end the call at once.
            bool retry = rate_limited && attempt < rate_limit_retries && (attempt > 0 || !is_quota_error(error));
            if (!retry) {
                progress.abort();
                send_chat_event(setup.events, ChatStreamEvent::error(friendly_provider_error(error)));
                return std::nullopt;
            }
            ++attempt;
            // attempt has just been raised, so the waits are 2, 4 and 8 seconds, 14 in total.
            auto delay = std::chrono::seconds(1 << attempt);
            send_chat_event(setup.events,
                            ChatStreamEvent::status(fmt::format("Rate limited — retrying in {}s (attempt {}/3)...",
                                                                delay.count(), attempt)));
            if (!pause_unless_cancelled(setup, delay)) return std::nullopt;
        }
    }
}

void wrap_up(const TurnSetup& setup, const PromptResult& prompt, Tracer& tracer, AgentLoopState& loop) {
    log()->warn("Agentic loop budget exhausted (reads: {}/{}, writes: {}/{}, total: {}/{})", loop.read_turns,
                loop.max_read_turns, loop.write_turns, loop.max_write_turns, loop.iterations - 1, loop.hard_ceiling);
    record_trace_step(tracer, "agent_loop_budget_exhausted",
                      {{"read_turns", loop.read_turns},
                       {"max_read_turns", loop.max_read_turns},
                       {"write_turns", loop.write_turns},
                       {"max_write_turns", loop.max_write_turns},
                       {"total_iterations", loop.iterations - 1},
                       {"hard_ceiling", loop.hard_ceiling}});
    // Must come before iteration_request, which copies the messages as they stand.
    loop.loop_messages.push_back(new_provider_message(ProviderRole::user, wrap_up_text));
    ProviderRequest request = iteration_request(setup, prompt, loop);
    // Without tool definitions the model has to answer in text and cannot ask for another round,
    // which the budget would not allow.
    request.tools.reset();
    request.max_tokens = 300;
    request.think = false;
    try {
        ProviderResponse reply = provider_chat(setup.client, std::move(request));
        loop.token_usage = reply.usage;
        // A blank reply leaves final_content as it was. The usage above is taken over in either
        // case.
        if (!trim_unicode_white_space(reply.content).empty()) loop.final_content = reply.content;
    } catch (const ProviderError&) {
        // The wrap-up fails silently; the turn completes with what it has.
    }
}

}  // namespace pagora::chat_turn
