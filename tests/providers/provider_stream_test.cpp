/*
 * Tests streamed chats from the request bytes to the events a caller receives, including failures
 * and cancellation. StreamServer plays each provider with a canned body sent in single bytes,
 * drain collects the events, and the tests compare them with what stream_chat or
 * stream_chat_with_tools should yield. DripServer instead works on a bare socket and streams
 * without end, so that the last test can measure how soon dropping the receiver closes the
 * connection.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "json/record.h"
#include "provider_fixture.h"
#include "providers/friendly_errors.h"
#include "providers/streams/provider_stream.h"
#include "providers/streams/stream_readers.h"

using pagora::net::HttpClient;
using pagora::net::HttpLimits;
using pagora::providers::AnthropicClient;
using pagora::providers::ChatArgs;
using pagora::providers::JsonValue;
using pagora::providers::OllamaClient;
using pagora::providers::OpenAiClient;
using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderStreamEvent;
using pagora::providers::ResponseOneshotReceiver;
using pagora::providers::StreamEventReceiver;
using pagora::providers::StreamHandle;
using pagora::providers::SubscriptionClient;
using pagora::providers::TokenUsage;
using pagora::providers::ToolDefinition;
using pagora::providers::friendly_error_text;
using pagora::providers::recv_stream_event;
using pagora::providers::stream_chat;
using pagora::providers::stream_chat_with_tools;
using pagora::providers::stream_cut_off_text;

namespace pagora {
namespace {

using Event = ProviderStreamEvent;
using testing::ProviderServer;

/// The four stream endpoints on a loopback server, each answering its body one byte per write.
struct StreamServer {
    testing::LoopbackServer server;
    int status = 200;
    std::string body;
    std::string base;

    StreamServer() {
        for (const char* path : {"/api/chat", "/v1/chat/completions", "/v1/messages", "/api/tester/stream"}) {
            server.post(path, [this](const httplib::Request&, httplib::Response& response) {
                response.status = status;
                // Error replies go out whole as JSON; only a 200 is streamed.
                if (status != 200) return response.set_content(body, "application/json");
                response.set_chunked_content_provider("text/event-stream", [this](std::size_t, httplib::DataSink& sink) {
                    // Single-byte writes can split a line or a multi-byte character between reads:
                    // the C3 and A9 of "é" are sent separately, so the reader has to join them
                    // before decoding.
                    for (char byte : body) {
                        // A failed write means that the client has gone; returning false makes
                        // httplib abandon the response.
                        if (!sink.write(&byte, 1)) return false;
                    }
                    // Marks the end of the chunked body; without it httplib would call the
                    // provider again and send the body once more.
                    sink.done();
                    return true;
                });
            });
        }
        base = server.start();
    }
    std::optional<ProviderClient> client(const std::string& provider) {
        if (provider == "ollama") return OllamaClient{base, HttpClient(HttpLimits{})};
        if (provider == "openai") return OpenAiClient{base, testing::test_key, HttpClient(HttpLimits{})};
        if (provider == "anthropic") return AnthropicClient{base, testing::test_key, HttpClient(HttpLimits{})};
        // Any name other than the three above gets the subscription client, unlike
        // ProviderServer::client, which returns no client for an unknown name.
        return SubscriptionClient{base, testing::test_key, HttpClient(HttpLimits{})};
    }
};

// Receives until recv_stream_event gives nullopt at the end of the stream, so it returns only for
// a stream that ends.
std::vector<Event> drain(StreamEventReceiver& receiver) {
    std::vector<Event> events;
    while (std::optional<Event> event = recv_stream_event(receiver)) events.push_back(std::move(*event));
    return events;
}

TEST(StreamChat, SendsTheStreamedBodiesByteForByteAndReadsTheReply) {
    struct Case {
        const char* provider;
        std::string request;
        const char* path;
        const char* body;
        std::string reply;
        std::vector<Event> events;
    };
    // Each request offers this tool, yet no expected body contains it: stream_chat leaves tools
    // out.
    const std::string tools = R"("tools":[{"name":"find","description":"Finds","parameters":{}}])";
    // The bodies differ by provider: Ollama nests the temperature under options, Anthropic gets
    // max_tokens and content blocks, and the subscription body has no stream flag. The endings
    // differ too. Ollama's closing line gives a usage record with no counts, "[DONE]" and
    // message_delta without usage give none, and the subscription reply stops without a closing
    // event, so its token is followed by the cut-off error.
    const Case cases[] = {
        {"ollama", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1,"think":false,)" + tools + "}",
         "/api/chat", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"stream":true,"options":{"temperature":0.1}})",
         "{\"message\":{\"content\":\"\xC3\xA9\"},\"done\":false}\n{\"done\":true}\n",
         {Event::token("\xC3\xA9"), Event::done(TokenUsage{})}},
        {"openai", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1,)" + tools + "}",
         "/v1/chat/completions", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1,"stream":true})",
         "data: {\"choices\":[{\"delta\":{\"content\":\"\xF0\x9F\x99\x82\"}}]}\n\ndata: [DONE]\n\n",
         {Event::token("\xF0\x9F\x99\x82"), Event::done(std::nullopt)}},
        {"anthropic", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1,)" + tools + "}",
         "/v1/messages",
         R"({"model":"m","max_tokens":4096,"messages":[{"role":"user","content":[{"cache_control":{"type":"ephemeral"},"text":"Hi","type":"text"}]}],"temperature":0.1,"stream":true})",
         "event: message_delta\ndata: {}\n\n", {Event::done(std::nullopt)}},
        {"subscription", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1,)" + tools + "}",
         "/api/tester/stream", R"({"messages":[{"role":"user","content":"Hi"}],"model":"m","temperature":0.1})",
         "data: {\"type\":\"token\",\"content\":\"\xE2\x80\x94\"}\n\n",
         {Event::token("\xE2\x80\x94"), Event::error(stream_cut_off_text)}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.provider);
        // A new server for each case keeps the request list at exactly one entry.
        StreamServer peer;
        peer.body = entry.reply;
        StreamEventReceiver events = stream_chat(peer.client(entry.provider), json::from_text<ChatArgs>(entry.request));
        EXPECT_EQ(drain(events), entry.events);
        auto raw = peer.server.raw_requests();
        ASSERT_EQ(raw.size(), 1u);
        EXPECT_EQ(raw[0].request_line, std::string("POST ") + entry.path + " HTTP/1.1");
        // Compared as text, not as parsed JSON, so the order of keys and the number format count
        // as well.
        EXPECT_EQ(raw[0].body, entry.body);
    }
}

TEST(StreamChat, FailuresBeforeTheStreamAreErrors) {
    struct Case {
        const char* provider;
        int status;
        std::string body;
        std::string display;
    };
    // The 404 text names the model from the request, "m", and the 401 texts are fixed for each
    // provider; only the 500 case repeats the reply's body.
    const Case cases[] = {
        {"ollama", 404, "{}", "Model not found: m"},
        {"ollama", 500, "boom", "API error (500): boom"},
        {"subscription", 401, "{}", "Authentication failed: Invalid subscription token."},
        {"openai", 401, "{}", "Authentication failed: Invalid OpenAI API key."},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.display);
        StreamServer peer;
        peer.status = entry.status;
        peer.body = entry.body;
        try {
            // The failure is thrown by the call itself, so no receiver exists and the error does
            // not appear as a stream event.
            stream_chat(peer.client(entry.provider), testing::user_says("Hi"));
            ADD_FAILURE() << "no error";
        } catch (const ProviderError& error) {
            EXPECT_EQ(error.display(), entry.display);
        }
    }
    StreamServer peer;
    peer.status = 404;
    try {
        stream_chat_with_tools(peer.client("ollama"), testing::user_says("Hi"));
        ADD_FAILURE() << "no error";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error.display(), "Model not found: m");
    }
    // A missing client also throws, in both functions, instead of giving an empty stream.
    EXPECT_THROW(stream_chat(std::optional<ProviderClient>{}, testing::user_says("Hi")), ProviderError);
    EXPECT_THROW(stream_chat_with_tools(std::optional<ProviderClient>{}, testing::user_says("Hi")), ProviderError);
}

TEST(StreamChatWithTools, OllamaStreamsAndOthersAnswerWhole) {
    StreamServer peer;
    // The tool calls are spread over two lines, the second being the closing line itself, so both
    // places have to be read to collect two calls.
    peer.body =
        "{\"message\":{\"content\":\"ok\"},\"done\":false}\n"
        "{\"message\":{\"tool_calls\":[{\"function\":{\"name\":\"a\",\"arguments\":{}}}]},\"done\":false}\n"
        "{\"message\":{\"tool_calls\":[{\"function\":{\"name\":\"b\",\"arguments\":{}}}]},\"done\":true}\n";
    ChatArgs args = testing::user_says("Hi");
    args.tools = std::vector<ToolDefinition>{{"find", "Finds", JsonValue::object()}};
    StreamHandle handle = stream_chat_with_tools(peer.client("ollama"), args);
    ASSERT_TRUE(handle.events);
    // Tool calls produce no events; they appear only in the whole response read next.
    EXPECT_EQ(drain(*handle.events), (std::vector<Event>{Event::token("ok"), Event::done(TokenUsage{})}));
    std::optional<ProviderResponse> whole = handle.response.wait();
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->tool_calls.size(), 2u);
    // The reply carries no ids for its tool calls, so each gets a generated 36-character one, and
    // the two must differ to tell the calls apart.
    EXPECT_EQ(whole->tool_calls[0].id.size(), 36u);
    EXPECT_NE(whole->tool_calls[0].id, whole->tool_calls[1].id);
    EXPECT_NE(peer.server.raw_requests().at(0).body.find("\"tools\":"), std::string::npos);

    ProviderServer one_shot;
    one_shot.answer(200, R"({"choices":[{"message":{"content":"c","tool_calls":[{"id":"t1","function":{"name":"f","arguments":"{}"}}]}}]})");
    StreamHandle openai = stream_chat_with_tools(one_shot.client("openai"), testing::user_says("Hi"));
    // OpenAI with tools is answered in one piece, so there is no event receiver, only the
    // response. The id "t1" from the reply is kept.
    EXPECT_FALSE(openai.events);
    std::optional<ProviderResponse> answer = openai.response.wait();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->tool_calls.at(0).id, "t1");
}

TEST(StreamChat, AnInStreamErrorReachesTheAuthorsText) {
    StreamServer peer;
    peer.body = "data: {\"error\":{\"message\":\"Rate limit reached for requests\"}}\n\n";
    StreamEventReceiver events = stream_chat(peer.client("openai"), testing::user_says("Hi"));
    std::vector<Event> got = drain(events);
    // The error is the only event; no done event follows it.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Event::error("Rate limit reached for requests"));
    // The friendly text has to differ from the raw message, which shows that the in-stream wording
    // is recognised and not just passed on.
    EXPECT_NE(friendly_error_text(got[0].text), got[0].text);
}

}  // namespace
}  // namespace pagora

namespace pagora {
namespace {

/// A raw loopback peer that answers one request with a chunked Ollama stream, one token line every
/// millisecond, until it sees the client close the connection.
class DripServer {
public:
    DripServer() {
        testing::LoopbackListener listener = testing::listen_on_loopback(4);
        listen_fd_ = listener.fd;
        base = "http://127.0.0.1:" + std::to_string(listener.port);
        // The socket is already listening and base is set, so a client can connect before the
        // thread reaches accept. The thread starts in the constructor's body, after stop_ has been
        // initialised, although stop_ is declared after it.
        thread_ = std::thread([this] { serve(); });
    }
    // stop_ ends the sending loop, and the shutdown wakes an accept that is still waiting for a
    // client. The descriptor is closed only after the join, so serve() never uses a closed or
    // reused one.
    ~DripServer() {
        stop_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        thread_.join();
        ::close(listen_fd_);
    }
    std::string base;
    std::atomic<bool> closed = false;
    // Holds the bare tick count of steady_clock, from which the test rebuilds a time point.
    std::atomic<std::chrono::steady_clock::rep> closed_at = 0;

private:
    void serve() {
        int client = ::accept(listen_fd_, nullptr, nullptr);
        if (client < 0) return;
        std::string request;
        char buffer[4096];
        // Reads up to the blank line that ends the headers. The request body is not needed; what
        // remains of it is taken up by the recv in the loop below.
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            request.append(buffer, static_cast<std::size_t>(count));
        }
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nTransfer-Encoding: chunked\r\n\r\n";
        ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
        const std::string line = "{\"message\":{\"content\":\"tick\"},\"done\":false}\n";
        char size[16];
        // A chunk is its length in hexadecimal, CRLF, the data and CRLF. The line is 44 bytes long
        // with its newline, so the size line reads "2c".
        std::snprintf(size, sizeof size, "%zx\r\n", line.size());
        const std::string chunk = size + line + "\r\n";
        while (!stop_) {
            // With MSG_NOSIGNAL, sending to a closed connection returns an error; otherwise
            // SIGPIPE could end the whole test process.
            bool gone = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0;
            pollfd fd{client, POLLIN, 0};
            // The 1 ms wait paces the stream and also watches for the close. A recv of 0 or less
            // means the client has gone, while a positive count is just leftover request data and
            // the stream goes on.
            if (!gone && ::poll(&fd, 1, 1) > 0) gone = ::recv(client, buffer, sizeof buffer, 0) <= 0;
            if (gone) {
                // The time is stored before the flag. The test waits for closed and then reads
                // closed_at, so the reverse order could let it read 0.
                closed_at = std::chrono::steady_clock::now().time_since_epoch().count();
                closed = true;
                break;
            }
        }
        ::close(client);
    }

    int listen_fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
};

TEST(StreamCancel, DroppingTheReceiverClosesTheConnection) {
    for (bool with_tools : {false, true}) {
        SCOPED_TRACE(with_tools ? "with tools" : "plain");
        DripServer peer;
        std::optional<ProviderClient> client = OllamaClient{peer.base, HttpClient(HttpLimits{})};
        std::optional<StreamEventReceiver> events;
        std::optional<ResponseOneshotReceiver> response;
        if (with_tools) {
            StreamHandle handle = stream_chat_with_tools(client, testing::user_says("Hi"));
            // The two parts are moved out of the handle so that the receiver can be dropped while
            // the response is kept.
            events = std::move(handle.events);
            response = std::move(handle.response);
        } else {
            events = stream_chat(client, testing::user_says("Hi"));
        }
        ASSERT_TRUE(events);
        // Three tokens prove that the stream is running. The server never sends a closing line, so
        // the stream has no natural end.
        for (int taken = 0; taken < 3; ++taken) EXPECT_EQ(recv_stream_event(*events), Event::token("tick"));
        // Taken before the reset, so time spent inside the reset counts towards the limit. Both
        // ends use steady_clock in one process and can be subtracted.
        auto dropped = std::chrono::steady_clock::now();
        events.reset();
        while (!peer.closed) std::this_thread::yield();
        auto seen = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(peer.closed_at.load()));
        EXPECT_LT(seen - dropped, std::chrono::milliseconds(100));
        if (response) {
            // Cancelling leaves no whole response: wait() returns nullopt instead of a partial
            // one.
            EXPECT_EQ(response->wait(), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace pagora
