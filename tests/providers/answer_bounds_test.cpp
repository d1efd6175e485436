/*
 * Checks that a reply which never ends, or stalls, cannot hold a caller or grow without limit. Two
 * local servers play the peer: one sends JSON text without end to whole-answer chat and embedding
 * calls, which must fail with an error naming the 8 MB bound, and one sends a single stream token
 * and then goes silent until the request's time limit cuts it. Handlers run beside the test, so
 * the flags and the byte count they share with it are atomic, and each destructor raises its flag
 * to let a handler return.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "base/app_error.h"
#include "index/embedding_client.h"
#include "provider_fixture.h"
#include "providers/provider_chat.h"
#include "providers/streams/provider_stream.h"

using pagora::net::HttpClient;
using pagora::net::HttpLimits;
using pagora::providers::AnthropicClient;
using pagora::providers::CutCause;
using pagora::providers::OllamaClient;
using pagora::providers::OpenAiClient;
using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::ProviderStreamEvent;
using pagora::providers::StreamEventReceiver;
using pagora::providers::SubscriptionClient;
using pagora::providers::provider_chat;
using pagora::providers::recv_stream_event;
using pagora::providers::stream_chat;

namespace pagora {
namespace {

/// A model server whose every endpoint answers `status` with a body that starts like its format's
/// answer and never ends; `sent` counts what went out.
struct EndlessModel {
    testing::LoopbackServer server;
    int status = 200;
    std::atomic<bool> finish = false;
    std::atomic<std::size_t> sent = 0;
    std::string base;

    // One handler serves the chat paths and the two embedding paths. It reads the status when a
    // request arrives, so a test sets it before it calls.
    EndlessModel() {
        for (const char* path : {"/api/chat", "/v1/chat/completions", "/v1/messages", "/api/tester/chat", "/api/embed",
                                 "/v1/embeddings"}) {
            server.post(path, [this](const httplib::Request&, httplib::Response& response) {
                response.status = status;
                response.set_chunked_content_provider("application/json", [this](std::size_t offset, httplib::DataSink& sink) {
                    // Words are appended until 64 KiB is reached: 13,108 times 5 bytes gives
                    // 65,540. The block is built once and shared by all connections.
                    static const std::string block = [] {
                        std::string text;
                        while (text.size() < 64 * 1024) text += "word ";
                        return text;
                    }();
                    // The opening is exactly 23 bytes and leaves a JSON string open, so each later
                    // block stays inside it and the document never completes.
                    if (offset == 0) return sink.write("{\"message\":{\"content\":\"", 23);
                    // False ends the reply, either at teardown or when the client has closed the
                    // connection and the write fails.
                    if (finish || !sink.write(block.data(), block.size())) return false;
                    sent += block.size();
                    return true;
                });
            });
        }
        base = server.start();
    }
    // Runs before the members are destroyed, so a handler still writing sees the flag and ends.
    ~EndlessModel() { finish = true; }

    ProviderClient client(const std::string& provider) {
        if (provider == "ollama") return OllamaClient{base, HttpClient(HttpLimits{})};
        if (provider == "openai") return OpenAiClient{base, testing::test_key, HttpClient(HttpLimits{})};
        if (provider == "anthropic") return AnthropicClient{base, testing::test_key, HttpClient(HttpLimits{})};
        return SubscriptionClient{base, testing::test_key, HttpClient(HttpLimits{})};
    }
};

// 8,388,608 bytes, the 8 MB the error texts name.
constexpr std::size_t cap = std::size_t{8} << 20;

TEST(WholeAnswerBounds, AnEndlessAnswerEndsWithTheProvidersErrorNamingTheBound) {
    struct Case {
        const char* provider;
        int status;
        ProviderError::Kind kind;
    };
    // The last two rows show that the body of a failing status is bounded as well and keeps its
    // own error kind.
    const Case cases[] = {
        {"ollama", 200, ProviderError::Kind::parse},       {"openai", 200, ProviderError::Kind::parse},
        {"anthropic", 200, ProviderError::Kind::parse},    {"subscription", 200, ProviderError::Kind::parse},
        {"openai", 500, ProviderError::Kind::api_error},   {"anthropic", 529, ProviderError::Kind::api_error},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.provider) + " " + std::to_string(row.status));
        EndlessModel model;
        model.status = row.status;
        providers::ChatArgs args = testing::user_says("Hi");
        args.tools = std::vector<providers::ToolDefinition>{{"find", "Finds", providers::JsonValue::object()}};
        try {
            provider_chat(model.client(row.provider), args);
            ADD_FAILURE() << "no error";
        } catch (const ProviderError& error) {
            EXPECT_EQ(error.kind(), row.kind);
            EXPECT_NE(error.display().find("the reply passed its 8 MB bound"), std::string::npos) << error.display();
        }
        // The server may have written more than the client read, since sockets buffer, so 16 MiB
        // of slack is allowed: 24 MiB in all.
        EXPECT_LT(model.sent.load(), cap + (std::size_t{16} << 20));
    }
}

TEST(WholeAnswerBounds, EmbeddingRepliesAreBoundedByTheirBatch) {
    for (const char* provider : {"ollama", "openai"}) {
        SCOPED_TRACE(provider);
        // A server of its own per provider: the last connection's handler may still be writing into its
        // closed socket, which would count against the next one.
        EndlessModel model;
        // std::get throws if the variant holds another client, so the names here must match those
        // in client().
        index::EmbeddingClient client = std::string(provider) == "ollama"
                                            ? index::EmbeddingClient{std::get<OllamaClient>(model.client(provider))}
                                            : index::EmbeddingClient{std::get<OpenAiClient>(model.client(provider))};
        try {
            index::embed_texts(client, {"one", "two"}, "m");
            ADD_FAILURE() << "no error";
        } catch (const AppError& error) {
            EXPECT_NE(std::string(error.what()).find("the reply passed its 8 MB bound"), std::string::npos)
                << error.what();
        }
        EXPECT_LT(model.sent.load(), cap + (std::size_t{16} << 20));
    }
}

/// A stream that sends one token, then holds without a byte until the test ends.
struct StalledStream {
    testing::LoopbackServer server;
    std::atomic<bool> finish = false;
    std::string base;
    StalledStream() {
        server.post("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/event-stream", [this](std::size_t offset, httplib::DataSink& sink) {
                // The offset is zero only until the token is out; the next call waits below in 5
                // ms steps until the test ends or the client hangs up.
                if (offset == 0) {
                    static const std::string first = "data: {\"choices\":[{\"delta\":{\"content\":\"So far\"}}]}\n\n";
                    return sink.write(first.data(), first.size());
                }
                while (!finish && sink.is_writable()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return false;
            });
        });
        base = server.start();
    }
    ~StalledStream() { finish = true; }
};

TEST(StreamCuts, TheRequestTimeLimitKeepsTheTextThatCame) {
    StalledStream peer;
    // Only the second limit is set: 500 ms, far shorter than the silence, which would last until
    // the peer is destroyed.
    ProviderClient client = OpenAiClient{peer.base, testing::test_key,
                                         HttpClient(HttpLimits{std::nullopt, std::chrono::milliseconds(500)})};
    StreamEventReceiver events = stream_chat(&client, testing::user_says("Hi"));
    EXPECT_EQ(recv_stream_event(events), ProviderStreamEvent::token("So far"));
    std::optional<ProviderStreamEvent> last = recv_stream_event(events);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->kind, ProviderStreamEvent::Kind::done);
    // Running out of time gives a done event marked as cut, not an error, so the token already
    // delivered stays usable.
    EXPECT_TRUE(last->cut);
    EXPECT_EQ(last->cause, CutCause::time_limit);
    EXPECT_EQ(recv_stream_event(events), std::nullopt);
}

}  // namespace
}  // namespace pagora
