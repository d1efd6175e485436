#include "support/library_instances.h"

#include "chat_turn_fixture.h"
#include "json/record.h"
#include "provider_streams.h"

using pagora::db::open_project_database;
using pagora::settings::ProviderType;

namespace pagora {
namespace {

using testing::ChatTurnTest;
using testing::hello_stream;
using testing::ollama_line;

const std::regex uuid_pattern("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

TEST_F(ChatTurnTest, APlainAnswerStreamsFromEveryProviderAndIsStored) {
    const std::vector<std::string> route_keys{"chapters",        "retrieval_mode", "search_queries", "structural_refs",
                                              "task_type",       "title",          "tone",           "write_action"};
    for (ProviderType provider :
         {ProviderType::ollama, ProviderType::open_ai, ProviderType::anthropic, ProviderType::subscription}) {
        SCOPED_TRACE(static_cast<int>(provider));
        events.clear();
        settings.provider_type = provider;
        settings.openai_api_key = settings.anthropic_api_key = settings.subscription_token = "sk-test-key-123456";
        write_settings();
        model.script({200, hello_stream(provider)});

        // The subscription service is always offered tools in a project, so its single stream runs without one.
        bool in_project = provider != ProviderType::subscription;
        json::Json args = turn_args("Hi");
        if (!in_project) args["projectId"] = args["groupId"] = "";
        Outcome outcome = call("chat_send_message", args);
        ASSERT_TRUE(outcome.ok) << outcome.answer.dump();
        EXPECT_TRUE(outcome.answer.is_null());

        // Progress texts after the first are left aside here.
        std::vector<json::Json> seen;
        for (const json::Json& event : seen_events()) {
            if (seen.empty() || event["type"] != "status") seen.push_back(event);
        }
        ASSERT_EQ(seen.size(), 6u) << json::dump(json::Json(seen));
        for (const json::Json& event : seen) {
            std::vector<std::string> keys;
            for (const auto& [key, value] : event.items()) keys.push_back(key);
            EXPECT_EQ(keys, (std::vector<std::string>{"type", "data"}));
        }
        EXPECT_EQ(json::dump(seen[0]), R"({"type":"status","data":"Analysing message..."})");
        EXPECT_EQ(seen[1]["type"], "route");
        std::vector<std::string> keys;
        for (const auto& [key, value] : seen[1]["data"].items()) keys.push_back(key);
        EXPECT_EQ(keys, route_keys);
        EXPECT_EQ(json::dump(seen[1]["data"]),
                  R"({"chapters":[],"retrieval_mode":"semantic","search_queries":["Hi"],"structural_refs":[],)"
                  R"("task_type":"question","title":"Hi","tone":"conversational","write_action":false})");
        EXPECT_EQ(seen[2]["type"], "context_usage");
        EXPECT_EQ(json::dump(seen[3]), R"({"type":"token","data":"Hel"})");
        EXPECT_EQ(json::dump(seen[4]), R"({"type":"token","data":"lo"})");
        ASSERT_EQ(seen[5]["type"], "done");
        EXPECT_EQ(seen[5]["data"]["content"], "Hello");
        if (!in_project) {
            EXPECT_TRUE(seen[5]["data"]["message_id"].is_null());
            continue;
        }
        std::string message_id = seen[5]["data"]["message_id"].get<std::string>();
        EXPECT_TRUE(std::regex_match(message_id, uuid_pattern)) << message_id;

        SQLite::Database connection = open_project_database(project_id);
        SQLite::Statement row(connection, "SELECT role, content, group_id FROM chat_messages WHERE id = ?1");
        row.bind(1, message_id);
        ASSERT_TRUE(row.executeStep());
        EXPECT_EQ(row.getColumn(0).getString(), "assistant");
        EXPECT_EQ(row.getColumn(1).getString(), "Hello");
        EXPECT_EQ(row.getColumn(2).getString(), group_id);
    }
}

TEST_F(ChatTurnTest, TheRequestCarriesThePersonaTheHistoryAndTheMessage) {
    settings.provider_type = ProviderType::ollama;
    write_settings();
    model.script({200, hello_stream(ProviderType::ollama)});
    json::Json history = json::Json::array();
    history.push_back({{"role", "user"}, {"content", "Earlier"}});
    history.push_back(json::Json::array({"assistant", "Reply"}));
    ASSERT_TRUE(call("chat_send_message", turn_args("Hi", history)).ok);

    auto requests = model.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request_line, "POST /api/chat HTTP/1.1");
    json::Json body = json::Json::parse(requests[0].body);
    ASSERT_EQ(body["messages"].size(), 4u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_TRUE(body["messages"][0]["content"].get<std::string>().starts_with(
        "YOUR ROLE:\nYou are Pagora — a creative writing assistant"));
    EXPECT_EQ(json::dump(body["messages"][1]), R"({"role":"user","content":"Earlier"})");
    EXPECT_EQ(json::dump(body["messages"][2]), R"({"role":"assistant","content":"Reply"})");
    EXPECT_EQ(json::dump(body["messages"][3]), R"({"role":"user","content":"Hi"})");
    EXPECT_FALSE(body.contains("tools"));
    EXPECT_EQ(body["stream"], true);
    EXPECT_EQ(json::dump(body["options"]), R"({"temperature":0.7,"num_ctx":16384})");
    EXPECT_EQ(body["keep_alive"], "30m");
}

TEST_F(ChatTurnTest, ThinkingThenTextIsStoredBehindItsMarkers) {
    settings.provider_type = ProviderType::ollama;
    write_settings();
    model.script({200,
                  {"{\"message\":{\"role\":\"assistant\",\"content\":\"\",\"thinking\":\"Weigh --> options\"},\"done\":false}\n",
                   ollama_line("Answer"), ollama_line("", true)}});
    ASSERT_TRUE(call("chat_send_message", turn_args("Hi")).ok);
    auto thinking = events_of("thinking");
    ASSERT_EQ(thinking.size(), 1u);
    EXPECT_EQ(thinking[0]["data"], "Weigh --> options");
    auto done = events_of("done");
    ASSERT_EQ(done.size(), 1u);
    const std::string expected = "<!--thinking:\"Weigh --\\u003e options\"--><!--thinking_duration:0-->\nAnswer";
    EXPECT_EQ(done[0]["data"]["content"], expected);
    SQLite::Database connection = open_project_database(project_id);
    EXPECT_EQ(connection.execAndGet("SELECT content FROM chat_messages WHERE role = 'assistant'").getString(), expected);
}

TEST_F(ChatTurnTest, ProviderRequestsHaveTheirHeadersAndKeyChecks) {
    settings.provider_type = ProviderType::anthropic;
    settings.anthropic_api_key = "sk-ant-secret-9999";
    write_settings();
    model.script({200, hello_stream(ProviderType::anthropic)});
    ASSERT_TRUE(call("chat_send_message", turn_args("Hi")).ok);
    auto requests = model.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request_line, "POST /v1/messages HTTP/1.1");
    EXPECT_EQ(requests[0].header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(requests[0].header("x-api-key"), "sk-ant-secret-9999");
    EXPECT_NE(requests[0].body.find("\"max_tokens\":4096"), std::string::npos) << requests[0].body;

    settings.provider_type = ProviderType::open_ai;
    settings.openai_api_key = "";
    write_settings();
    Outcome outcome = call("chat_send_message", turn_args("Hi"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(model.requests().size(), 1u);
}

}  // namespace
}  // namespace pagora
