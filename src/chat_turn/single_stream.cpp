/*
 * Answers a turn with one provider stream that offers no tools. Each token or thinking piece is
 * sent to the page as it arrives and is also gathered here, so the text returned for saving is
 * built from the pieces that were received. The progress task runs until the first item arrives or
 * the stream ends, and the receiver is dropped before any closing note goes out. A stop that makes
 * opening the stream fail returns an empty reply, while a stop during it keeps what had already
 * come.
 */
#include <chrono>

#include "base/app_error.h"
#include "base/logging.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/progress_status.h"
#include "chat_turn/turn_completion.h"
#include "json/record_fwd.h"
#include "providers/friendly_errors.h"
#include "providers/provider_chat.h"
#include "providers/streams/provider_stream.h"

using pagora::providers::ProviderError;
using pagora::providers::ProviderRequest;
using pagora::providers::ProviderStreamEvent;
using pagora::providers::StreamEventReceiver;
using pagora::providers::TokenUsage;
using pagora::providers::ai_disabled_text;
using pagora::providers::friendly_provider_error;
using pagora::providers::friendly_stream_error;
using pagora::providers::stream_chat;
using pagora::settings::ProviderType;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

// The member pointer lets one function serve both the prompt and the completion count. Missing
// usage and a missing count both read None, and a count of 12 reads Some(12).
std::string count_text(const std::optional<TokenUsage>& usage, std::optional<std::uint64_t> TokenUsage::*member) {
    if (!usage || !((*usage).*member)) return "None";
    return "Some(" + std::to_string(*((*usage).*member)) + ")";
}

/// An open period of thinking while a stream runs; closing it adds its whole seconds.
struct ThinkingClock {
    bool running = false;
    std::chrono::steady_clock::time_point started{};
    std::uint64_t seconds = 0;

    // A second call while a period is open keeps the first start, so a run of thinking pieces is
    // timed as one period.
    void open() {
        if (running) return;
        running = true;
        started = std::chrono::steady_clock::now();
    }
    void close() {
        if (!running) return;
        running = false;
        // The fraction is dropped for each period, not for the sum: two periods of 1.9 seconds add
        // 1 + 1 = 2.
        seconds += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
    }
};

}  // namespace

TurnReply single_stream_phase(const TurnSetup& setup, const PromptResult& prompt, Tracer& tracer) {
    TurnReply done;
    ProviderRequest request = answer_request(setup.settings, prompt);
    // The loop below has no branch that runs a tool call, so the request must go out without
    // tools.
    request.tools.reset();
    request.cancel = setup.cancel;

    // The progress task covers the wait for the status and for the first item alike.
    std::optional<ProgressStatusTask> progress;
    progress.emplace(setup.events, setup.cancel, setup.settings.provider_type == ProviderType::ollama);
    std::optional<StreamEventReceiver> receiver;
    try {
        receiver.emplace(stream_chat(setup.client, std::move(request)));
    } catch (const ProviderError& error) {
        progress.reset();
        // A stop can itself make the request fail, so it is checked before the error is worded. A
        // stopped turn then ends quietly with an empty reply.
        if (setup.cancelled()) return done;
        if (!setup.client) throw AppError::invalid(ai_disabled_text);
        throw AppError::invalid(friendly_provider_error(error));
    }

    std::string thinking;
    ThinkingClock clock;
    std::string reply;
    std::optional<providers::CutCause> cut;
    // A stream that ends without a closing item leaves through this condition: the token usage
    // stays unset and the text gathered so far is still returned.
    while (std::optional<ProviderStreamEvent> event = receiver->receive()) {
        // Only the first item finds a task to end here; on later passes the optional is already
        // empty.
        progress.reset();
        if (setup.cancelled()) {
            // The item just received is dropped on a stop. Only a page that has gone counts as a
            // cut, so a plain stop adds no note to the reply.
            if (setup.page_gone()) cut = providers::CutCause::let_go;
            break;
        }
        if (event->kind == ProviderStreamEvent::Kind::token) {
            clock.close();
            reply += event->text;
            // The piece joins the reply before it is sent, so a failed send ends the loop without
            // losing it from the saved text.
            if (!send_chat_event(setup.events, ChatStreamEvent::token(event->text))) break;
        } else if (event->kind == ProviderStreamEvent::Kind::thinking) {
            clock.open();
            thinking += event->text;
            send_chat_event(setup.events, ChatStreamEvent::thinking(event->text));
        } else if (event->kind == ProviderStreamEvent::Kind::error) {
            log()->error("Stream error: {}", event->text);
            if (setup.settings.show_trace) {
                send_chat_event(setup.events, ChatStreamEvent::trace(trace_to_json(tracer)));
            }
            // The page gets the friendly wording, while the raw text goes only to the log.
            send_chat_event(setup.events, ChatStreamEvent::error(friendly_stream_error(event->text)));
            break;
        } else if (event->cut) {
            // Stopped at a limit of the stream: what came stands, with the note that it was cut.
            clock.close();
            log()->warn("Answer stream cut: {}", event->text);
            cut = event->cause;
            break;
        } else {
            clock.close();
            log()->info("Generation complete — prompt: {}, completion: {}",
                        count_text(event->usage, &TokenUsage::prompt_tokens),
                        count_text(event->usage, &TokenUsage::completion_tokens));
            done.token_usage = event->usage;
            break;
        }
    }
    progress.reset();
    // Dropping the receiver makes the stream task's next send fail, which ends its transfer.
    receiver.reset();

    if (cut) {
        std::string_view note = cut_note(*cut);
        reply += note;
        // The note is both appended to the reply and sent as a token, so the page and the saved
        // text end alike.
        send_chat_event(setup.events, ChatStreamEvent::token(std::string(note)));
    }
    done.saved_text = reply;
    if (!thinking.empty()) {
        // The thinking is encoded as JSON inside its marker. Three seconds of thinking and the
        // reply "Hi" give the thinking marker, a duration marker holding 3, a line break and then
        // "Hi"; with no reply the markers stand alone, without the line break.
        std::string markers = "<!--thinking:" + marker_json(json::Json(thinking)) + "-->" +
                              "<!--thinking_duration:" + std::to_string(clock.seconds) + "-->";
        done.saved_text = reply.empty() ? markers : markers + "\n" + reply;
    }
    if (setup.settings.show_trace) send_chat_event(setup.events, ChatStreamEvent::trace(trace_to_json(tracer)));
    return done;
}

}  // namespace pagora::chat_turn
