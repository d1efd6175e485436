/*
 * Sends a streamed chat request to whichever provider the client holds and returns the receiving
 * end of its events. The provider functions build the request and the channel, give the sender to
 * a reader, and pass both to start_stream(), which runs the transfer on a detached thread. That
 * thread and the caller meet in StreamStart: it is settled once, with a status or a send error,
 * and the caller turns a failure into an exception. From then on the reader reports through the
 * channel. With tools, back-ends other than Ollama fall back to the one-shot call.
 */
#include "providers/streams/provider_stream.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "providers/chat_formats/anthropic_chat.h"
#include "providers/chat_formats/ollama_chat.h"
#include "providers/chat_formats/openai_chat.h"
#include "providers/chat_formats/subscription_chat.h"
#include "providers/provider_chat.h"
#include "providers/provider_http.h"
#include "providers/streams/stream_readers.h"
#include "text/utf8_text.h"

using pagora::net::HttpClient;
using pagora::net::HttpError;
using pagora::net::HttpRequest;
using pagora::net::HttpResponse;

namespace pagora::providers {

namespace {

/// The output limit of a streamed Anthropic request that names none.
constexpr std::uint32_t anthropic_stream_max_tokens = 4096;

/// How a streamed request began: a successful status (the reader runs on), or the failure.
struct StreamStart {
    std::mutex mutex;
    std::condition_variable known;
    bool settled = false;
    long status = 0;
    std::string body;
    std::optional<std::string> send_error;

    // The first call wins. For a 200 the status callback settles early, and the second call after
    // the transfer returns without touching body, which the caller may be moving out by then.
    void settle(long next_status, std::string next_body, std::optional<std::string> error) {
        {
            std::lock_guard lock(mutex);
            if (settled) return;
            settled = true;
            status = next_status;
            body = std::move(next_body);
            send_error = std::move(error);
        }
        known.notify_all();
    }
};

/// Starts the transfer on a detached thread whose chunks go to the reader, and waits until the
/// status is known. Answers the failing status and its body; a successful status answers 0 and leaves
/// the reader running. Throws `Http` when the request could not be sent.
/// A bound that a test run may shorten through its environment variable, never lengthen.
std::optional<std::chrono::milliseconds> shortened_by_test(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value) return std::nullopt;
    // atoll gives 0 for text that is no number, so "abc", "0" and "-5" count as unset while "250"
    // gives 250 ms. Comparing with the normal bound is left to the caller.
    long long wanted = std::atoll(value);
    if (wanted <= 0) return std::nullopt;
    return std::chrono::milliseconds(wanted);
}

SentReply start_stream(const HttpClient& client, HttpRequest request, std::unique_ptr<StreamReader> reader,
                       const ChatArgs& args) {
    request.cancel = args.cancel;
    if (auto quiet = shortened_by_test("PAGORA_TEST_STREAM_QUIET_MS"); quiet && *quiet < StreamLimits{}.max_quiet) {
        StreamLimits limits;
        limits.max_quiet = *quiet;
        reader->limit(limits);
    }
    if (auto limit = shortened_by_test("PAGORA_TEST_REQUEST_TIME_LIMIT_MS")) {
        // The request's own timeout comes before the client's total. With 30 s in force, 500
        // shortens it to 500 ms and 60000 changes nothing; with no limit at all the variable sets
        // one.
        auto current = request.timeout ? request.timeout : client.limits().total_timeout;
        if (!current || *limit < *current) request.timeout = *limit;
    }
    auto start = std::make_shared<StreamStart>();
    // The thread owns the reader and the request and works on its own copy of the client, so the
    // caller's may go away while the stream runs.
    std::thread([client, request = with_json_content_type(std::move(request)), reader = std::move(reader), start]() mutable {
        // Turns true at a 2xx status. Until then keep_reading does not tick the reader, and a
        // failure goes to the waiting caller; afterwards it goes to the reader.
        bool streaming = false;
        // The reader's own clock: a stream that goes quiet is cut even when no byte arrives.
        request.keep_reading = [reader = reader.get(), &streaming] { return !streaming || reader->tick(); };
        try {
            HttpResponse response = client.stream(
                request, [&](std::string_view chunk) { return reader->feed(chunk); },
                [&](long status) {
                    // Only success settles here, so the caller gets its receiver while the body is
                    // still arriving. Another status waits for the whole body, which the error
                    // text is made from.
                    if (status >= 200 && status < 300) {
                        streaming = true;
                        start->settle(status, {}, std::nullopt);
                    }
                });
            if (response.success()) {
                start->settle(response.status, {}, std::nullopt);
                reader->finish();
            } else {
                start->settle(response.status, std::move(response.body), std::nullopt);
            }
        } catch (const HttpError& error) {
            if (streaming && error.timed_out()) {
                // The request's time limit ends the answer, not the text that came before it.
                reader->interrupt(CutCause::time_limit, fmt::format("the request passed its time limit ({})", error.what()));
            } else if (streaming) {
                reader->fail(error.what());
            } else if (error.too_large() && error.status() != 0) {
                // The status is known although the body was too large, so the error's own text is
                // passed on as the body.
                start->settle(error.status(), error.what(), std::nullopt);
            } else if (error.during_body() && error.status() != 0) {
                // A body that broke off still leaves a usable status: a 500 is reported as 500
                // with an empty body, not as a request that could not be sent.
                start->settle(error.status(), {}, std::nullopt);
            } else {
                start->settle(0, {}, std::string(error.what()));
            }
        }
    }).detach();
    std::unique_lock lock(start->mutex);
    start->known.wait(lock, [&] { return start->settled; });
    if (start->send_error) throw ProviderError::http(*start->send_error);
    return SentReply{start->status, std::move(start->body), std::nullopt};
}

ProviderError ollama_status_error(const SentReply& reply, const ChatArgs& args) {
    // A 404 is reported by model name, without the response text.
    if (reply.status == 404) return ProviderError::model_not_found(args.model);
    return ProviderError::api_error(static_cast<std::uint16_t>(reply.status), read_response_text(reply));
}

StreamEventReceiver ollama_stream(const OllamaClient& ollama, const ChatArgs& args) {
    auto [sender, receiver] = new_stream_event_channel();
    SentReply reply = start_stream(ollama.client, ollama_chat_request(ollama.base_url, args, OllamaUse::plain_stream),
                                   new_ollama_stream_reader(std::move(sender)), args);
    if (!reply.success()) throw ollama_status_error(reply, args);
    // A structured binding is not moved implicitly, and the receiver cannot be copied, so the move
    // is written out.
    return std::move(receiver);
}

StreamEventReceiver openai_stream(const OpenAiClient& openai, const ChatArgs& args) {
    require_openai_key(openai.api_key);
    HttpRequest request = build_openai_request(openai.base_url, openai.api_key, args.model, args.messages, std::nullopt,
                                               args.temperature, args.max_tokens, true);
    auto [sender, receiver] = new_stream_event_channel();
    SentReply reply = start_stream(openai.client, std::move(request), new_openai_stream_reader(std::move(sender)), args);
    if (!reply.success()) throw openai_status_error(reply.status, read_response_text(reply));
    return std::move(receiver);
}

StreamEventReceiver anthropic_stream(const AnthropicClient& anthropic, const ChatArgs& args) {
    require_anthropic_key(anthropic.api_key);
    AnthropicConversation conversation = build_anthropic_request(args.messages);
    AnthropicChatReq body;
    body.model = args.model;
    // Anthropic's API requires max_tokens, so a request without one sends 4096.
    body.max_tokens = args.max_tokens.value_or(anthropic_stream_max_tokens);
    body.system = std::move(conversation.system);
    body.messages = std::move(conversation.messages);
    body.temperature = Temperature{args.temperature};
    body.stream = true;
    auto [sender, receiver] = new_stream_event_channel();
    SentReply reply = start_stream(anthropic.client,
                                   build_anthropic_http_request(anthropic.base_url, anthropic.api_key, body),
                                   new_anthropic_stream_reader(std::move(sender)), args);
    if (!reply.success()) throw anthropic_status_error(reply.status, read_response_text(reply));
    return std::move(receiver);
}

StreamEventReceiver subscription_stream(const SubscriptionClient& subscription, const ChatArgs& args) {
    require_subscription(subscription.token);
    HttpRequest request = build_proxy_request(subscription.base_url, "/api/tester/stream", subscription.token,
                                              args.model, args.messages, std::nullopt, args.temperature, args.max_tokens);
    auto [sender, receiver] = new_stream_event_channel();
    SentReply reply = start_stream(subscription.client, std::move(request), new_proxy_stream_reader(std::move(sender)), args);
    if (!reply.success()) throw subscription_status_error(reply.status, read_response_text(reply), true);
    return std::move(receiver);
}

// Joins the lambdas into one overload set, so std::visit picks by the held client type; a new
// alternative in ProviderClient fails to compile until it gets its lambda in stream_chat().
template <class... Cases>
struct Visit : Cases... {
    using Cases::operator()...;
};

}  // namespace

StreamEventReceiver stream_chat(const ProviderClient* client, ChatArgs args) {
    if (!client) throw ProviderError::connection_failed(ai_disabled_text);
    return std::visit(Visit{[&](const OllamaClient& ollama) { return ollama_stream(ollama, args); },
                            [&](const OpenAiClient& openai) { return openai_stream(openai, args); },
                            [&](const AnthropicClient& anthropic) { return anthropic_stream(anthropic, args); },
                            [&](const SubscriptionClient& subscription) { return subscription_stream(subscription, args); }},
                      *client);
}

StreamEventReceiver stream_chat(const std::optional<ProviderClient>& client, ChatArgs args) {
    return stream_chat(client ? &*client : nullptr, std::move(args));
}

StreamHandle stream_chat_with_tools(const ProviderClient* client, ChatArgs args) {
    // A null client skips this branch and is left to provider_chat().
    if (const auto* ollama = client ? std::get_if<OllamaClient>(client) : nullptr) {
        auto [sender, receiver] = new_stream_event_channel();
        auto [response_sender, response_receiver] = new_response_oneshot();
        SentReply reply =
            start_stream(ollama->client, ollama_chat_request(ollama->base_url, args, OllamaUse::stream_with_tools),
                         new_ollama_tool_stream_reader(std::move(sender), std::move(response_sender)), args);
        if (!reply.success()) throw ollama_status_error(reply, args);
        // The events must be read while the response is awaited: with the channel full, send()
        // blocks the reader's thread before it can fill the one-shot. Dropping the event receiver
        // instead makes the next send fail and the one-shot close empty.
        return StreamHandle{std::move(receiver), std::move(response_receiver)};
    }
    ProviderResponse answer = provider_chat(client, std::move(args));
    auto [response_sender, response_receiver] = new_response_oneshot();
    // The value is in place before the receiver is handed out, so wait() returns at once, even
    // though the sender is gone by then.
    send_response_oneshot(std::move(response_sender), std::move(answer));
    return StreamHandle{std::nullopt, std::move(response_receiver)};
}

StreamHandle stream_chat_with_tools(const std::optional<ProviderClient>& client, ChatArgs args) {
    return stream_chat_with_tools(client ? &*client : nullptr, std::move(args));
}

}  // namespace pagora::providers
