#include "support/library_instances.h"
#include "agent_loop_fixture.h"
#include "json/record.h"

using pagora::settings::ProviderType;

namespace pagora {
namespace {

using testing::AgentLoopTest;
using Reply = testing::ScriptedModelServer::Reply;

TEST_F(AgentLoopTest, AnExhaustedBudgetSendsOnlyTheWrapUp) {
    settings.ollama_max_read_turns = 0;
    write_settings();
    model.script(Reply{200, {R"({"message":{"role":"assistant","content":"Summary."},"done":true})"}});
    ASSERT_TRUE(call("chat_send_message", turn_args("Hi")).ok);
    auto requests = model.requests();
    ASSERT_EQ(requests.size(), 1u);
    json::Json body = json::Json::parse(requests[0].body);
    EXPECT_FALSE(body.contains("tools"));
    EXPECT_EQ(body["think"], false);
    EXPECT_EQ(body["options"]["num_predict"], 300);
    EXPECT_TRUE(body["messages"].back()["content"].get<std::string>().starts_with(
        "[System: You have used all available tool calls for this turn. "));
    auto done = events_of("done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["data"]["content"], "Summary.");
}

TEST_F(AgentLoopTest, RateLimitsAreRetriedThreeTimes) {
    settings.provider_type = ProviderType::open_ai;
    settings.openai_api_key = "sk-test-key-123456";
    settings.openai_read_tools = settings.openai_write_tools = true;
    write_settings();
    for (int attempt = 0; attempt < 4; ++attempt) {
        model.script(Reply{429, {R"({"error":{"message":"Too many requests, slow down"}})"}});
    }
    ASSERT_TRUE(call("chat_send_message", turn_args("Hi")).ok);
    std::vector<std::string> retries;
    for (const json::Json& event : events_of("status")) {
        std::string text = event["data"];
        if (text.starts_with("Rate limited")) retries.push_back(text);
    }
    EXPECT_EQ(retries, (std::vector<std::string>{"Rate limited — retrying in 2s (attempt 1/3)...",
                                                 "Rate limited — retrying in 4s (attempt 2/3)...",
                                                 "Rate limited — retrying in 8s (attempt 3/3)..."}));
    EXPECT_EQ(events_of("error").size(), 1u);
    std::vector<json::Json> seen = seen_events();
    EXPECT_EQ(seen.back()["type"], "done");
    EXPECT_EQ(model.requests().size(), 4u);
}

}  // namespace
}  // namespace pagora
