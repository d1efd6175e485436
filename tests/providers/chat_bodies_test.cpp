/*
 * Pins down what each provider client puts on the wire: the exact JSON body, the way temperatures
 * are written, the headers, and what happens to a credential. Four of the tests send chats through
 * provider_chat to a local server and look at what it received; the others only build values and
 * send nothing. Bodies are compared as whole strings, so key order, number form and left-out keys
 * all count.
 */
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "json/record.h"
#include "provider_fixture.h"
#include "providers/chat_formats/ollama_chat.h"
#include "providers/friendly_errors.h"

using pagora::net::HttpClient;
using pagora::net::HttpRequest;
using pagora::providers::AnthropicClient;
using pagora::providers::ChatArgs;
using pagora::providers::OllamaUse;
using pagora::providers::OpenAiClient;
using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::SubscriptionClient;
using pagora::providers::Temperature;
using pagora::providers::friendly_provider_error;
using pagora::providers::ollama_chat_request;
using pagora::providers::provider_chat;

namespace pagora {
namespace {

using testing::LoopbackServer;
using testing::ProviderServer;

// Here b stands before a and type before properties, so a body that shows the sorted form proves
// the schema was reordered and not copied through.
constexpr const char* schema_b_then_a =
    R"({"name":"find","description":"Finds","parameters":{"type":"object","properties":{"b":{"type":"string"},"a":{"type":"integer"}}}})";
// What the parameters above become in every provider's body: sorted keys at each level, so the
// outer type moves behind properties.
constexpr const char* sorted_schema = R"({"properties":{"a":{"type":"integer"},"b":{"type":"string"}},"type":"object"})";

// Fills in the two markers, so a row can name the tool or its sorted schema without repeating it.
// Each search starts again at the front of the text, and the loops end only because neither
// inserted text contains a marker.
std::string with_schema(std::string text) {
    for (std::size_t at; (at = text.find("$TOOL")) != std::string::npos;) text.replace(at, 5, schema_b_then_a);
    for (std::size_t at; (at = text.find("$SCHEMA")) != std::string::npos;) text.replace(at, 7, sorted_schema);
    return text;
}

// A fragment without outer braces, to be joined behind a model key. Its one tool call shows how
// the formats differ: Ollama drops the call's id and the tool result's id, OpenAI leaves out the
// empty assistant content and sends the arguments as a string of JSON, and the subscription
// service keeps it all. In each, the arguments b, a come out as a, b.
constexpr const char* tool_conversation =
    R"("messages":[{"role":"system","content":"S"},{"role":"user","content":"Hi"},)"
    R"({"role":"assistant","content":"","tool_calls":[{"id":"c1","name":"find","arguments":{"b":1,"a":2}}]},)"
    R"({"role":"tool","content":"r","tool_call_id":"c1"}])";

struct BodyCase {
    const char* provider;
    // JSON has no literal for a number that is not finite, so such temperatures are written here
    // as the strings NaN and -Infinity.
    std::string request;  // ChatArgs as JSON
    std::string body;     // the exact body sent
};

// The Ollama rows turn on the thinking rule. With think false or absent and no tools key, the
// first user message gets a /no_think line in front and the body ends in think false; a second
// user message stays as it was, and with no user message nothing is prefixed. With think true and
// no tools, neither appears. A tools list, even an empty one, gives think false without the
// prefix, even where think true was asked.
TEST(ChatBodies, EachProviderSendsItsBodyByteForByte) {
    // The same tool takes another shape in each format: Ollama's wrapper has its keys sorted,
    // OpenAI's starts with type, Anthropic calls the schema input_schema, and the subscription
    // service takes the tool without a wrapper.
    const std::string tools = std::string(R"("tools":[$TOOL])");
    // In the Anthropic rows system messages leave the list and are joined by a blank line, S1 and
    // S2 giving one block. The DYNAMIC divider splits the text: the part before it gets the cache
    // mark, the part after it goes unmarked, and an empty one is left out. Tool results travel as
    // user messages, and the second mark lands on the last user message but one, or on the only
    // one: with users A and C around the assistant's B, A is marked. A tool result without an id
    // sends an empty tool_use_id.
    const BodyCase cases[] = {
        // Ollama: the thinking rule, options, tools as generic values, keep-alive.
        {"ollama", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1,"think":false})",
         R"({"model":"m","messages":[{"role":"user","content":"/no_think\nHi"}],"stream":false,"options":{"temperature":0.1},"think":false})"},
        {"ollama", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0,"think":true})",
         R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"stream":false,"options":{"temperature":0.0}})"},
        {"ollama",
         R"({"model":"m","messages":[{"role":"user","content":"Hi"}],)" + tools +
             R"(,"keep_alive":"30m","max_tokens":1024,"num_ctx":4096,"temperature":0.7,"think":true})",
         R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"stream":false,"options":{"temperature":0.7,"num_predict":1024,"num_ctx":4096},)"
         R"("tools":[{"function":{"description":"Finds","name":"find","parameters":$SCHEMA},"type":"function"}],"keep_alive":"30m","think":false})"},
        {"ollama", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"tools":[],"temperature":0.1,"think":true})",
         R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"stream":false,"options":{"temperature":0.1},"tools":[],"think":false})"},
        {"ollama", std::string("{\"model\":\"m\",") + tool_conversation + R"(,"temperature":1,"think":false})",
         R"({"model":"m","messages":[{"role":"system","content":"S"},{"role":"user","content":"/no_think\nHi"},)"
         R"({"role":"assistant","content":"","tool_calls":[{"function":{"name":"find","arguments":{"a":2,"b":1}}}]},)"
         R"({"role":"tool","content":"r"}],"stream":false,"options":{"temperature":1.0},"think":false})"},
        {"ollama",
         R"({"model":"m","messages":[{"role":"system","content":"S"},{"role":"user","content":"A"},{"role":"user","content":"B"}],"temperature":0.1})",
         R"({"model":"m","messages":[{"role":"system","content":"S"},{"role":"user","content":"/no_think\nA"},{"role":"user","content":"B"}],"stream":false,"options":{"temperature":0.1},"think":false})"},
        {"ollama", R"({"model":"m","messages":[{"role":"system","content":"S"}],"temperature":0.1})",
         R"({"model":"m","messages":[{"role":"system","content":"S"}],"stream":false,"options":{"temperature":0.1},"think":false})"},

        // OpenAI: Ollama-only inputs are dropped; max_tokens follows "stream".
        {"openai", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1,"keep_alive":"5m","num_ctx":9,"think":true})",
         R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1,"stream":false})"},
        {"openai", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"max_tokens":1024,"temperature":0})",
         R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.0,"stream":false,"max_tokens":1024})"},
        {"openai", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],)" + tools + R"(,"max_tokens":1024,"temperature":0.7})",
         R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.7,"stream":false,"max_tokens":1024,)"
         R"("tools":[{"type":"function","function":{"name":"find","description":"Finds","parameters":$SCHEMA}}]})"},
        {"openai", std::string("{\"model\":\"m\",") + tool_conversation + R"(,"temperature":1})",
         R"({"model":"m","messages":[{"role":"system","content":"S"},{"role":"user","content":"Hi"},)"
         R"({"role":"assistant","tool_calls":[{"id":"c1","type":"function","function":{"name":"find","arguments":"{\"a\":2,\"b\":1}"}}]},)"
         R"({"role":"tool","content":"r","tool_call_id":"c1"}],"temperature":1.0,"stream":false})"},
        {"openai",
         R"({"model":"m","messages":[{"role":"user","content":""},{"role":"assistant","content":"Let me look","tool_calls":[]}],"temperature":0.1})",
         R"({"model":"m","messages":[{"role":"user","content":""},{"role":"assistant","content":"Let me look","tool_calls":[]}],"temperature":0.1,"stream":false})"},

        // Anthropic: system blocks, the two cache marks, max_tokens 16384 unless given, no "stream".
        {"anthropic", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1})",
         R"({"model":"m","max_tokens":16384,"messages":[{"role":"user","content":[{"cache_control":{"type":"ephemeral"},"text":"Hi","type":"text"}]}],"temperature":0.1})"},
        {"anthropic",
         R"({"model":"m","messages":[{"role":"system","content":"S1"},{"role":"user","content":"A"},{"role":"system","content":"S2"},)"
         R"({"role":"assistant","content":"B"},{"role":"user","content":"C"}],"max_tokens":1024,"temperature":0})",
         R"({"model":"m","max_tokens":1024,"system":[{"cache_control":{"type":"ephemeral"},"text":"S1\n\nS2","type":"text"}],)"
         R"("messages":[{"role":"user","content":[{"cache_control":{"type":"ephemeral"},"text":"A","type":"text"}]},)"
         R"({"role":"assistant","content":"B"},{"role":"user","content":"C"}],"temperature":0.0})"},
        {"anthropic",
         R"({"model":"m","messages":[{"role":"system","content":"Static\n\n---\n\n---DYNAMIC---\n\n---\n\nDynamic"},{"role":"user","content":"Hi"}],)" +
             tools + R"(,"temperature":0.7,"think":true})",
         R"({"model":"m","max_tokens":16384,"system":[{"cache_control":{"type":"ephemeral"},"text":"Static","type":"text"},{"text":"Dynamic","type":"text"}],)"
         R"("messages":[{"role":"user","content":[{"cache_control":{"type":"ephemeral"},"text":"Hi","type":"text"}]}],"temperature":0.7,)"
         R"("tools":[{"name":"find","description":"Finds","input_schema":$SCHEMA}]})"},
        {"anthropic",
         R"({"model":"m","messages":[{"role":"system","content":"Rules\n\n---\n\n---DYNAMIC---\n\n---\n\n"},{"role":"user","content":"Hi"},)"
         R"({"role":"assistant","content":"","tool_calls":[{"id":"c1","name":"find","arguments":{"b":1,"a":2}}]},{"role":"tool","content":"r"}],"temperature":1})",
         R"({"model":"m","max_tokens":16384,"system":[{"cache_control":{"type":"ephemeral"},"text":"Rules","type":"text"}],)"
         R"("messages":[{"role":"user","content":[{"cache_control":{"type":"ephemeral"},"text":"Hi","type":"text"}]},)"
         R"({"role":"assistant","content":[{"id":"c1","input":{"a":2,"b":1},"name":"find","type":"tool_use"}]},)"
         R"({"role":"user","content":[{"content":"r","tool_use_id":"","type":"tool_result"}]}],"temperature":1.0})"},
        {"anthropic",
         R"({"model":"m","messages":[{"role":"user","content":"Hi"},{"role":"tool","content":"r","tool_call_id":"c1"},{"role":"user","content":"Next"}],"temperature":0.1})",
         R"({"model":"m","max_tokens":16384,"messages":[{"role":"user","content":"Hi"},)"
         R"({"role":"user","content":[{"cache_control":{"type":"ephemeral"},"content":"r","tool_use_id":"c1","type":"tool_result"}]},)"
         R"({"role":"user","content":"Next"}],"temperature":0.1})"},
        {"anthropic", R"({"model":"m","messages":[{"role":"assistant","content":"Hello"}],"temperature":0.1})",
         R"({"model":"m","max_tokens":16384,"messages":[{"role":"assistant","content":"Hello"}],"temperature":0.1})"},

        // Subscription service: messages first, no "stream", max_tokens last; a non-finite temperature is null.
        {"subscription", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1,"think":false})",
         R"({"messages":[{"role":"user","content":"Hi"}],"model":"m","temperature":0.1})"},
        {"subscription", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"max_tokens":1024,"temperature":0})",
         R"({"messages":[{"role":"user","content":"Hi"}],"model":"m","temperature":0.0,"max_tokens":1024})"},
        {"subscription", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],)" + tools + R"(,"max_tokens":1024,"temperature":0.7})",
         R"({"messages":[{"role":"user","content":"Hi"}],"model":"m","temperature":0.7,"tools":[{"name":"find","description":"Finds","parameters":$SCHEMA}],"max_tokens":1024})"},
        {"subscription", std::string("{\"model\":\"m\",") + tool_conversation + R"(,"temperature":1})",
         R"({"messages":[{"role":"system","content":"S"},{"role":"user","content":"Hi"},)"
         R"({"role":"assistant","content":"","tool_calls":[{"id":"c1","name":"find","arguments":{"a":2,"b":1}}]},)"
         R"({"role":"tool","content":"r","tool_call_id":"c1"}],"model":"m","temperature":1.0})"},
        {"subscription", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":"NaN"})",
         R"({"messages":[{"role":"user","content":"Hi"}],"model":"m","temperature":null})"},
        {"subscription", R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":"-Infinity"})",
         R"({"messages":[{"role":"user","content":"Hi"}],"model":"m","temperature":null})"},
    };
    ProviderServer peer;
    // The smallest reply each client accepts without an error; the content of the answer plays no
    // part here.
    const std::map<std::string, std::string> replies{{"ollama", R"({"done":true})"},
                                                     {"openai", R"({"choices":[]})"},
                                                     {"anthropic", R"({"content":[]})"},
                                                     {"subscription", "{}"}};
    for (const BodyCase& entry : cases) {
        SCOPED_TRACE(entry.request);
        peer.answer(200, replies.at(entry.provider));
        // The request passes through the JSON reader first, so rows that leave out a key also
        // cover its default.
        ChatArgs args = json::from_text<ChatArgs>(with_schema(entry.request));
        EXPECT_NO_THROW(provider_chat(peer.client(entry.provider), args));
        // A plain string comparison: a reordered key or a 0 in place of 0.0 fails, though both
        // would parse to the same value.
        EXPECT_EQ(peer.last_request().body, with_schema(entry.body));
    }
}

// The value must stay a float on its way out. Widened to double, 0.1f would print as
// 0.10000000149011612. A whole number must keep its .0, so 2 gives 2.0, and negative zero keeps
// its sign.
TEST(ChatBodies, TemperaturesAreWrittenInTheirShortestFloatForm) {
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0.0"}, {0.1f, "0.1"}, {0.7f, "0.7"}, {1.0f, "1.0"}, {0.4f, "0.4"}, {1.5f, "1.5"}, {-0.0f, "-0.0"},
        {2.0f, "2.0"}, {0.3f, "0.3"}, {100.25f, "100.25"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(json::dump(json::to_json(Temperature{value})), text) << value;
    }
    // Infinity has no JSON form, so null is written in its place.
    EXPECT_EQ(json::dump(json::to_json(Temperature{std::numeric_limits<float>::infinity()})), "null");
}

// Each provider has its own way to send the key, or none in Ollama's case, and each row names a
// header that belongs to a different scheme and must be missing.
TEST(ChatBodies, HeadersOfEachProvider) {
    ProviderServer peer;
    struct HeaderCase {
        const char* provider;
        const char* reply;
        const char* request_line;
        std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
        const char* absent;
    };
    const std::string bearer = std::string("Bearer ") + testing::test_key;
    const HeaderCase cases[] = {
        {"ollama", R"({"done":true})", "POST /api/chat HTTP/1.1", {{"content-type", "application/json"}}, "Authorization"},
        {"openai", R"({"choices":[]})", "POST /v1/chat/completions HTTP/1.1",
         {{"Authorization", bearer}, {"content-type", "application/json"}}, "x-api-key"},
        {"anthropic", R"({"content":[]})", "POST /v1/messages HTTP/1.1",
         {{"x-api-key", testing::test_key}, {"anthropic-version", "2023-06-01"}, {"content-type", "application/json"}},
         "Authorization"},
        {"subscription", "{}", "POST /api/tester/chat HTTP/1.1",
         {{"X-Tester-Token", testing::test_key}, {"content-type", "application/json"}}, "Authorization"},
    };
    for (const HeaderCase& entry : cases) {
        SCOPED_TRACE(entry.provider);
        peer.answer(200, entry.reply);
        provider_chat(peer.client(entry.provider), testing::user_says("Hi"));
        testing::RawRequest request = peer.last_request();
        EXPECT_EQ(request.request_line, entry.request_line);
        // Keeps only the headers a row names, in the order they arrived, and leaves aside the
        // rest. Comparing the lists then checks names to the letter, values, order and repeats at
        // once: a header sent twice would stand in ours twice.
        std::vector<std::pair<std::string, std::string>> ours;
        for (const auto& header : request.headers) {
            for (const auto& wanted : entry.headers) {
                if (header.first == wanted.first) ours.push_back(header);
            }
        }
        EXPECT_EQ(ours, entry.headers);
        EXPECT_EQ(request.header(entry.absent), "");
        int content_types = 0;
        for (const auto& header : request.headers) content_types += header.first == "content-type" ? 1 : 0;
        EXPECT_EQ(content_types, 1);
    }
}

// A line break in a key could end the header line and start another, so such keys must fail in the
// client with no request sent.
TEST(ChatBodies, CredentialsWithControlCharactersAreRefusedBeforeSending) {
    ProviderServer peer;
    for (const char* provider : {"openai", "anthropic", "subscription"}) {
        // The NUL key is built with its length, 8 bytes, because a string made from the bare
        // literal would stop at the NUL and end up as plain sk-nul.
        for (const std::string& key : std::vector<std::string>{"sk-line\nbreak", "sk-return\r", std::string("sk-nul\0x", 8), "sk-\x01", "sk-\x7f"}) {
            SCOPED_TRACE(std::string(provider) + " " + json::dump(json::Json(key)));
            // The server is shared by all rows, so each one compares the count of requests before
            // and after.
            std::size_t before = peer.server.raw_requests().size();
            try {
                provider_chat(peer.client(provider, key), testing::user_says("Hi"));
                ADD_FAILURE() << "sent";
            } catch (const ProviderError& error) {
                EXPECT_EQ(error.kind(), ProviderError::Kind::http);
                // Every key in the list starts with sk-, so this prefix in either text would mean
                // the error quotes the credential.
                EXPECT_EQ(error.debug_form().find("sk-"), std::string::npos) << error.debug_form();
                EXPECT_EQ(friendly_provider_error(error).find("sk-"), std::string::npos);
            }
            EXPECT_EQ(peer.server.raw_requests().size(), before);
        }
    }
    // A tab may stand in a header value.
    peer.answer(200, "{}");
    EXPECT_NO_THROW(provider_chat(peer.client("subscription", "tab\tkey"), testing::user_says("Hi")));
    // The tab arrives as it was, neither trimmed nor escaped.
    EXPECT_EQ(peer.last_request().header("X-Tester-Token"), "tab\tkey");
}

// Following the redirect could carry the credential to an address that the reply chose.
TEST(ChatBodies, RequestsWithACredentialFollowNoRedirect) {
    LoopbackServer server;
    for (const char* path : {"/v1/chat/completions", "/v1/messages", "/api/tester/chat"}) {
        server.post(path, [](const httplib::Request&, httplib::Response& response) {
            // Status 307 asks for the same method and body at the new place, so a client that
            // follows it would send a POST to /elsewhere.
            response.status = 307;
            response.set_header("Location", "/elsewhere");
        });
    }
    // The target exists and answers with success, so following the redirect cannot pass for just
    // another failing status.
    server.post("/elsewhere", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    std::string base = server.start();
    const std::optional<ProviderClient> clients[] = {
        OpenAiClient{base, testing::test_key, HttpClient()},
        AnthropicClient{base, testing::test_key, HttpClient()},
        SubscriptionClient{base, testing::test_key, HttpClient()},
    };
    for (const auto& client : clients) {
        try {
            provider_chat(client, testing::user_says("Hi"));
            ADD_FAILURE() << "followed";
        } catch (const ProviderError& error) {
            EXPECT_EQ(error.kind(), ProviderError::Kind::api_error);
            EXPECT_EQ(error.status(), 307);
        }
    }
    // Entries hold the method and the path; this covers all three clients after the loop, whatever
    // error each one gave.
    for (const std::string& path : server.seen_paths()) EXPECT_NE(path, "POST /elsewhere");
}

}  // namespace
}  // namespace pagora

namespace pagora {
namespace {

// The same arguments, with an empty tools list and think false, go through each use. One-shot
// keeps both and gets 300 s, the plain stream drops both and sets no timeout, and the stream with
// tools keeps only the list and gets 600 s.
TEST(ChatBodies, OllamaUsesDifferInStreamToolsThinkingAndTimeLimit) {
    using namespace std::chrono_literals;
    // An empty list is not the same as no list: it is sent as [] by the uses that carry tools.
    ChatArgs args = json::from_text<ChatArgs>(
        R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"tools":[],"temperature":0.1,"think":false})");
    struct UseCase {
        OllamaUse use;
        const char* body;
        std::optional<std::chrono::milliseconds> timeout;
    };
    const UseCase cases[] = {
        {OllamaUse::one_shot,
         R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"stream":false,"options":{"temperature":0.1},"tools":[],"think":false})",
         300s},
        {OllamaUse::plain_stream, R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"stream":true,"options":{"temperature":0.1}})",
         std::nullopt},
        {OllamaUse::stream_with_tools,
         R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"stream":true,"options":{"temperature":0.1},"tools":[]})", 600s},
    };
    for (const UseCase& entry : cases) {
        // The request is only built, so the made-up host is never contacted.
        HttpRequest request = ollama_chat_request("http://host", args, entry.use);
        EXPECT_EQ(request.url, "http://host/api/chat");
        EXPECT_EQ(request.body, entry.body);
        EXPECT_EQ(request.timeout, entry.timeout);
    }
}

}  // namespace
}  // namespace pagora
