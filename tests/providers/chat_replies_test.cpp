/*
 * Sends one short user message through the provider clients against a ProviderServer that answers
 * with a canned body, then checks what the caller gets back. The main test is a table: each row
 * names a provider, the body to serve and the expected result as one string, so successes and
 * failures are compared in the same way. The other two tests call provider_chat directly, since
 * generated ids appear in the table only as a placeholder and log lines do not appear there at
 * all. The answer has to be set before each call, because the call reads it at once.
 */
#include <gtest/gtest.h>

#include "provider_fixture.h"
#include "providers/provider_log.h"

using pagora::providers::ProviderLogCapture;
using pagora::providers::ProviderResponse;
using pagora::providers::provider_chat;

namespace pagora {
namespace {

using testing::ProviderServer;

// Shared by the rows whose body is refused. Broken JSON, a missing field, a repeated key and a
// wrong number type give this same text, so such a row proves that the body was refused, not which
// fault was found.
constexpr const char* undecodable =
    R"j({"kind":"Parse","display":"Failed to parse response: error decoding response body","debug":"Parse(\"error decoding response body\")","friendly":"AI provider error: Failed to parse response: error decoding response body"})j";

// Pastes its arguments in without escaping. The content gets its quotes here and so must hold no
// quote or backslash, while usage, tool_calls and thinking must already be JSON: absent thinking
// is passed as null, but empty thinking as a pair of quotes. The key order matters because
// outcomes are compared as text.
std::string response_json(const char* usage, const char* content, const char* tool_calls, const char* thinking,
                          bool truncated) {
    // The leading std::string makes every + a string append, since two plain literals cannot be
    // added. The parentheses around the conditional are needed because + binds tighter than ?:.
    return std::string(R"({"usage":)") + usage + R"(,"content":")" + content + R"(","tool_calls":)" + tool_calls +
           R"(,"thinking":)" + thinking + R"(,"truncated":)" + (truncated ? "true" : "false") + "}";
}

// Not the same as a usage of null. An Ollama reply without counts still yields this object with
// five nulls, while the other providers yield a plain null when the reply has no usage.
constexpr const char* no_counts =
    R"({"prompt_tokens":null,"completion_tokens":null,"total_tokens":null,"cache_read_tokens":null,"cache_creation_tokens":null})";

// The provider and body point at literals, which outlive the table; the outcome owns its text
// because response_json builds it at run time.
struct ReplyCase {
    const char* provider;
    const char* body;
    // A generated id is written as <uuid> here, while an id kept from the reply stands as it came,
    // even when it is empty.
    std::string outcome;
};

// The token sums differ by provider. Anthropic input 10 plus cache read 100 gives 110 prompt
// tokens, and 5 of output make the total 115; cache counts of 0 turn into null. The subscription
// service adds 2 and 3 to 5, and a lone prompt count of 10 gives a total of 10. Ollama leaves the
// total null even with 3 and 4 present.
TEST(ChatReplies, RepliesBecomeResponsesOrErrors) {
    // Rows worth knowing before a change: an Ollama error field becomes an API error with status
    // 500 although the server answered 200. OpenAI arguments arrive as a string of JSON, so "oops"
    // decodes to null, an object in its place is refused, and decoded keys come out sorted. An
    // Anthropic tool_use block with a null input or no name is skipped, while an empty array
    // counts as an input. Finish reasons "length" and "max_tokens" set truncated.
    const ReplyCase cases[] = {
        // Ollama: usage always present, every tool call under a fresh id.
        {"ollama", R"({"done":true})", response_json(no_counts, "", "[]", "null", false)},
        {"ollama",
         R"({"done":false,"message":{"content":"Yes","thinking":"","tool_calls":[{"id":"x","function":{"name":"find","arguments":"as text"}}]},"prompt_eval_count":3,"eval_count":4,"extra":1})",
         response_json(
             R"({"prompt_tokens":3,"completion_tokens":4,"total_tokens":null,"cache_read_tokens":null,"cache_creation_tokens":null})",
             "Yes", R"([{"id":"<uuid>","name":"find","arguments":"as text"}])", R"("")", false)},
        {"ollama", R"({"done":true,"error":"model crashed","message":{"content":"x"}})",
         R"({"kind":"ApiError","display":"API error (500): model crashed","debug":"ApiError { status: 500, message: \"model crashed\" }","friendly":"AI provider error (500): model crashed"})"},
        {"ollama", R"({"message":{"content":"x"}})", undecodable},
        {"ollama", R"({"done":true,"message":{"tool_calls":[{"function":{"name":"find"}}]}})", undecodable},
        {"ollama", R"({"done":true,"eval_count":-1})", undecodable},
        {"ollama", R"({"done":true,"eval_count":1.5})", undecodable},
        {"ollama", R"({"done":true} trailing)", undecodable},
        {"ollama", "", undecodable},

        // OpenAI: the first choice only; ids kept unless absent or null; arguments decoded or null.
        {"openai", R"({"choices":[],"usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3}})",
         response_json(
             R"({"prompt_tokens":1,"completion_tokens":2,"total_tokens":3,"cache_read_tokens":null,"cache_creation_tokens":null})",
             "", "[]", "null", false)},
        {"openai",
         R"({"choices":[{"message":{"content":null,"tool_calls":[)"
         R"({"function":{"name":"a","arguments":"{\"b\":1,\"a\":2}"}},{"id":null,"function":{"name":"b","arguments":"oops"}},)"
         R"({"id":"","type":"function","function":{"name":"c","arguments":"[1]"}}]},"finish_reason":"length"},{"message":{"content":"second"}}],"usage":null})",
         response_json("null", "",
                       R"([{"id":"<uuid>","name":"a","arguments":{"a":2,"b":1}},{"id":"<uuid>","name":"b","arguments":null},{"id":"","name":"c","arguments":[1]}])",
                       "null", true)},
        {"openai", R"({"choices":[{"message":{"content":"Hi"},"finish_reason":"stop"}]})",
         response_json("null", "Hi", "[]", "null", false)},
        {"openai", "{}", undecodable},
        {"openai", R"({"choices":[{"message":{"tool_calls":[{"function":{"name":"a","arguments":{}}}]}}]})", undecodable},
        {"openai", R"({"choices":[],"usage":{"prompt_tokens":12.0}})", undecodable},
        {"openai", R"({"choices":[],"choices":[]})", undecodable},

        // Anthropic: text blocks joined, tool-use blocks with a name and an input, thinking ignored.
        {"anthropic",
         R"({"content":[{"type":"thinking","thinking":"hmm"},{"type":"text","text":"One "},{"type":"tool_use","id":"t1","name":"find","input":{"q":1}},)"
         R"({"type":"text","text":"two"},{"type":"tool_use","name":"nameless_input","input":null},{"type":"tool_use","input":{}},)"
         R"({"type":"tool_use","name":"fresh","input":[]}],"stop_reason":"max_tokens"})",
         response_json("null", "One two",
                       R"([{"id":"t1","name":"find","arguments":{"q":1}},{"id":"<uuid>","name":"fresh","arguments":[]}])",
                       "null", true)},
        {"anthropic", R"({"content":[],"stop_reason":"end_turn","usage":{"input_tokens":10,"output_tokens":5,"cache_read_input_tokens":100}})",
         response_json(
             R"({"prompt_tokens":110,"completion_tokens":5,"total_tokens":115,"cache_read_tokens":100,"cache_creation_tokens":null})",
             "", "[]", "null", false)},
        {"anthropic",
         R"({"content":[],"usage":{"input_tokens":10,"output_tokens":5,"cache_read_input_tokens":0,"cache_creation_input_tokens":0}})",
         response_json(
             R"({"prompt_tokens":10,"completion_tokens":5,"total_tokens":15,"cache_read_tokens":null,"cache_creation_tokens":null})",
             "", "[]", "null", false)},
        {"anthropic", R"({"content":[],"usage":{"cache_creation_input_tokens":7}})",
         response_json(
             R"({"prompt_tokens":7,"completion_tokens":null,"total_tokens":7,"cache_read_tokens":null,"cache_creation_tokens":7})",
             "", "[]", "null", false)},
        {"anthropic", R"({"stop_reason":"end_turn"})", undecodable},
        {"anthropic", R"({"content":[{"text":"no type"}]})", undecodable},

        // Subscription service: calls unchanged, total as the sum, the cost dropped.
        {"subscription", R"({"content":null})", response_json("null", "", "[]", "null", false)},
        {"subscription", R"({"usage":{"prompt_tokens":10}})",
         response_json(
             R"({"prompt_tokens":10,"completion_tokens":null,"total_tokens":10,"cache_read_tokens":null,"cache_creation_tokens":null})",
             "", "[]", "null", false)},
        {"subscription",
         R"({"content":"Done","thinking":"why","cost_credits":0.25,"tool_calls":[{"id":"p1","name":"find","arguments":null}],"usage":{"prompt_tokens":2,"completion_tokens":3}})",
         response_json(
             R"({"prompt_tokens":2,"completion_tokens":3,"total_tokens":5,"cache_read_tokens":null,"cache_creation_tokens":null})",
             "Done", R"([{"id":"p1","name":"find","arguments":null}])", R"("why")", false)},
        {"subscription", R"({"tool_calls":[{"id":"p1","name":"find"}]})", undecodable},
        {"subscription", R"({"usage":{"prompt_tokens":-1}})", undecodable},
    };
    // One server serves all rows; the answer is replaced for each of them.
    ProviderServer peer;
    for (const ReplyCase& entry : cases) {
        // All rows fail at the same EXPECT line, so the trace is what tells which provider and
        // body were in use.
        SCOPED_TRACE(std::string(entry.provider) + " " + entry.body);
        // The status is 200 throughout, which means that any error in the table comes from the
        // body alone.
        peer.answer(200, entry.body);
        // A thrown provider error is also turned into text, so the loop needs no try block and a
        // row can expect either kind of result.
        EXPECT_EQ(testing::outcome(peer.client(entry.provider), testing::user_says("Hi")), entry.outcome);
    }
}

// Two calls with the same name and arguments would get the same id if it were derived from their
// content. The table cannot show this, as both ids would read <uuid>. The length 36 is that of a
// hyphenated UUID: 32 hex digits and four hyphens.
TEST(ChatReplies, FreshIdsDifferEvenForEqualCalls) {
    ProviderServer peer;
    peer.answer(200, R"({"done":true,"message":{"tool_calls":[{"function":{"name":"f","arguments":{}}},{"function":{"name":"f","arguments":{}}}]}})");
    ProviderResponse response = provider_chat(peer.client("ollama"), testing::user_says("Hi"));
    // Fatal on purpose: the lines below index both elements and would read past the end of a
    // shorter list.
    ASSERT_EQ(response.tool_calls.size(), 2u);
    EXPECT_EQ(response.tool_calls[0].id.size(), 36u);
    EXPECT_NE(response.tool_calls[0].id, response.tool_calls[1].id);
}

// A line is logged when a cache count is above zero; two zeros or a null usage log nothing. The
// uncached figure is the input count as sent, so 10 stays 10 beside a read of 100, although the
// response reports 110 prompt tokens.
TEST(ChatReplies, AnthropicCacheUseIsLogged) {
    struct LogCase {
        // Raw JSON placed in the body as it stands, which is why the last row can be the bare word
        // null.
        const char* usage;
        std::vector<std::string> lines;
    };
    const LogCase cases[] = {
        {R"({"input_tokens":10,"output_tokens":5,"cache_read_input_tokens":100})",
         {"[app_lib::providers::anthropic][INFO] Anthropic cache: read=100 write=0 uncached=10"}},
        {R"({"input_tokens":3,"cache_creation_input_tokens":40})",
         {"[app_lib::providers::anthropic][INFO] Anthropic cache: read=0 write=40 uncached=3"}},
        {R"({"input_tokens":10,"cache_read_input_tokens":0,"cache_creation_input_tokens":0})", {}},
        {"null", {}},
    };
    ProviderServer peer;
    for (const LogCase& entry : cases) {
        SCOPED_TRACE(entry.usage);
        peer.answer(200, std::string(R"({"content":[],"usage":)") + entry.usage + "}");
        // Created anew for each row and before the call it observes, so that records of an earlier
        // row cannot reach the rows that expect none.
        ProviderLogCapture capture;
        provider_chat(peer.client("anthropic"), testing::user_says("Hi"));
        // Holds the records without their time stamps, which change from run to run. The search
        // starts at offset 12 to get past the brackets between date and time, finds the pair after
        // the time, and the + 1 drops the time's closing bracket, leaving text from "[app_lib" on.
        // Without a match, npos + 1 wraps to 0 and the whole record is kept.
        std::vector<std::string> lines;
        // "[date][time]" lead each record.
        for (const std::string& record : capture.records()) lines.push_back(record.substr(record.find("][", 12) + 1));
        EXPECT_EQ(lines, entry.lines);
    }
}

}  // namespace
}  // namespace pagora
