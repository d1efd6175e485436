// The loop's replies: shown as tokens and dumped, and stopped before a writing tool runs.
#include "support/library_instances.h"
#include "agent_loop_fixture.h"
#include "json/record.h"

using pagora::db::open_project_database;
using pagora::settings::ProviderType;

namespace pagora {
namespace {

using testing::AgentLoopTest;
using Reply = testing::ScriptedModelServer::Reply;

TEST_F(AgentLoopTest, AWholeReplyIsShownAsTokensAndTheLoopIsDumped) {
    settings.provider_type = ProviderType::anthropic;
    settings.anthropic_api_key = "sk-ant-secret-9999";
    settings.anthropic_read_tools = settings.anthropic_write_tools = true;
    settings.debug_dump_requests = true;
    write_settings();
    std::string words;
    for (int word = 0; word < 17; ++word) words += (word ? " w" : "w") + std::to_string(word);
    json::Json reply = {{"content", json::Json::array({{{"type", "text"}, {"text", words}}})},
                        {"usage", {{"input_tokens", 10}, {"output_tokens", 17}}}};
    model.script(Reply{200, {json::dump(reply)}});
    ASSERT_TRUE(call("chat_send_message", turn_args("Hi")).ok);
    std::vector<std::string> tokens;
    for (const json::Json& event : events_of("token")) tokens.push_back(event["data"]);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[2], "w16");
    auto done = events_of("done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["data"]["content"], words);

    std::filesystem::path folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(working_dir()) / "debug")) {
        if (entry.path().filename() == "loop.md") folder = entry.path().parent_path();
    }
    ASSERT_FALSE(folder.empty());
    std::string loop = testing::read_file(folder / "loop.md");
    EXPECT_TRUE(loop.starts_with("# Agent Loop Iterations\n\n## Iteration 1\n\n*Total messages: 2 (0 new since initial request)*"))
        << loop;
    EXPECT_NE(loop.find("| Prompt tokens | 10 |\n| Completion tokens | 17 |\n"), std::string::npos);
    std::string request = testing::read_file(folder / "request.md");
    EXPECT_NE(request.find("| Provider | Anthropic |\n"), std::string::npos);
    EXPECT_NE(request.find("## Tool Definitions\n\n### `read_entity`\n\n"), std::string::npos);
    EXPECT_EQ(request.find("sk-ant-secret-9999"), std::string::npos);
    EXPECT_NE(testing::read_file(folder / "response.md").find("| Agent iterations | 1 |"), std::string::npos);
}

TEST_F(AgentLoopTest, StopBeforeAWritingResponseEndsCreatesNothing) {
    json::Json line = {{"model", "m"},
                       {"message",
                        {{"role", "assistant"},
                         {"content", "Making it"},
                         {"tool_calls", json::Json::array({{{"function", {{"name", "create_book"}, {"arguments", {{"name", "Sequel"}}}}}}})}}},
                       {"done", false}};
    testing::HoldingServer peer({json::dump(line) + "\n"});
    settings.ollama_base_url = peer.base();
    write_settings();
    Outcome outcome;
    std::thread turn([&] { outcome = call("chat_send_message", turn_args("Start book two")); });
    ASSERT_TRUE(wait_for_event("token"));
    auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(call("chat_cancel_generation", json::Json::object()).ok);
    ASSERT_TRUE(wait_for_event("done"));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1));
    turn.join();
    EXPECT_TRUE(outcome.ok);
    auto closed = peer.wait_for_close(std::chrono::seconds(5));
    ASSERT_TRUE(closed.has_value());
    EXPECT_LT(*closed - pressed, std::chrono::seconds(1));
    SQLite::Database connection = open_project_database(project_id);
    EXPECT_EQ(connection.execAndGet("SELECT COUNT(*) FROM books").getInt(), 1);
    EXPECT_TRUE(events_of("tool_activity").empty());
}

}  // namespace
}  // namespace pagora
