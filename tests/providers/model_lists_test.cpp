/*
 * Checks how strictly the replies about models and balances are read, then how the capability
 * lookup behaves over HTTP. The first test parses texts directly into the reply types; the second
 * runs fetch_ollama_capabilities against a loopback server whose answer depends on the model name.
 */
#include <gtest/gtest.h>

#include "json/record.h"
#include "providers/model_lists.h"
#include "support/loopback_server.h"

using pagora::net::HttpClient;
using pagora::providers::BalanceApiResp;
using pagora::providers::BalanceReply;
using pagora::providers::OllamaShowResp;
using pagora::providers::OllamaTagsResp;
using pagora::providers::OpenAiModelsResp;
using pagora::providers::ProxyModelsResp;
using pagora::providers::PullProgressLine;
using pagora::providers::balance_of;
using pagora::providers::fetch_ollama_capabilities;

namespace pagora {
namespace {

// Turns a parse into a yes or no, so that different reply types fit in one table. Only json::Error
// means unreadable; another exception would escape and fail the test.
template <class T>
bool readable(const std::string& text) {
    try {
        json::from_text<T>(text);
        return true;
    } catch (const json::Error&) {
        return false;
    }
}

// Null is not treated alike everywhere: the tags reply accepts null or absent models, while the
// show reply refuses null capabilities. Repeated keys, fractional sizes, negative totals and text
// after the closing brace are refused.
TEST(ModelLists, WhichRepliesAreReadable) {
    // The parsing happens while this array is built, so the loop only compares flags and can name
    // a failing row just by its position, counted from zero.
    const std::pair<bool, bool> cases[] = {
        {readable<OllamaTagsResp>(R"({"models":null})"), true},
        {readable<OllamaTagsResp>(R"({})"), true},
        {readable<OllamaTagsResp>(R"({"models":[{"size":1}]})"), false},
        {readable<OllamaTagsResp>(R"({"models":[],"models":[]})"), false},
        {readable<OllamaTagsResp>(R"({"models":[{"name":"a","size":1.5}]})"), false},
        {readable<OllamaShowResp>(R"({"capabilities":null})"), false},
        {readable<OllamaShowResp>(R"({"capabilities":["tools",1]})"), false},
        {readable<OpenAiModelsResp>(R"({"object":"list"})"), false},
        {readable<ProxyModelsResp>(R"({"models":[{"id":"a","name":"A"}]})"), false},
        {readable<BalanceReply>(R"({"remaining_credits":"12.5"})"), false},
        {readable<BalanceReply>(R"({"remaining_credits":12.5} {})"), false},
        {readable<PullProgressLine>(R"({"total":-1})"), false},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(cases[index].first, cases[index].second) << "case " << index;
    }
    // auto copies the entry. A reference would dangle, because the parsed reply is a temporary
    // that ends with this statement.
    auto entry = json::from_text<OllamaTagsResp>(R"({"models":[{"name":"a"}]})").models->front();
    EXPECT_FALSE(entry.size || entry.details);
    // Amounts missing from the reply become 0.0 instead of failing.
    BalanceApiResp balance = balance_of(json::from_text<BalanceReply>(R"({"remaining_credits":12.5})"));
    EXPECT_EQ(json::dump(json::to_json(balance)), R"({"budget_credits":0.0,"spent_credits":0.0,"remaining_credits":12.5})");
    PullProgressLine line = json::from_text<PullProgressLine>(R"({"status":"success","total":5,"completed":5})");
    EXPECT_EQ(line.status, "success");
}

// Two kinds of nothing are kept apart. A JSON object without capabilities gives an empty list,
// even under a 404, while a body that is not JSON or a failed connection gives no value.
TEST(ModelLists, CapabilitiesWhateverTheStatus) {
    testing::LoopbackServer server;
    // The body is compared byte for byte, so the client must send compact JSON with the name
    // alone; anything else gets the last answer.
    server.post("/api/show", [](const httplib::Request& request, httplib::Response& response) {
        if (request.body == R"({"name":"gone"})") {
            response.status = 404;
            response.set_content(R"({"error":"model 'gone' not found"})", "application/json");
        } else if (request.body == R"({"name":"html"})") {
            response.set_content("<html></html>", "text/html");
        } else {
            response.set_content(R"({"capabilities":["completion","tools"]})", "application/json");
        }
    });
    std::string base = server.start();
    HttpClient client;
    using Names = std::optional<std::vector<std::string>>;
    EXPECT_EQ(fetch_ollama_capabilities(client, base + "/api/show", "gone"), Names(std::vector<std::string>{}));
    EXPECT_EQ(fetch_ollama_capabilities(client, base + "/api/show", "html"), Names());
    EXPECT_EQ(fetch_ollama_capabilities(client, base + "/api/show", "qwen"),
              Names(std::vector<std::string>{"completion", "tools"}));
    EXPECT_EQ(fetch_ollama_capabilities(client, testing::dead_base_url() + "/api/show", "qwen"), Names());
}

}  // namespace
}  // namespace pagora
