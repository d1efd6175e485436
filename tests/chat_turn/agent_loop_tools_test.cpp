// The loop's writing tools: proposals, reads after writes and locked books.
#include "support/library_instances.h"
#include "agent_loop_fixture.h"
#include "json/record.h"

using pagora::db::open_project_database;

namespace pagora {
namespace {

using testing::AgentLoopTest;

TEST_F(AgentLoopTest, AProposalIsQueuedAndDescribed) {
    write_settings();
    model.script(ollama_reply({{"write_scene", {{"chapter_name", "Arrival"}, {"content", "Rain."}}}}));
    model.script(ollama_reply({}));
    ASSERT_TRUE(call("chat_send_message", turn_args("Write the arrival")).ok);

    auto activity = events_of("tool_activity");
    ASSERT_EQ(activity.size(), 1u);
    EXPECT_EQ(json::dump(activity[0]["data"]),
              R"({"tool_name":"write_scene","label":"Writing new scene in Arrival","status":"queued","kind":"prose"})");
    auto proposals = events_of("tool_proposals");
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(json::dump(proposals[0]["data"]),
              R"([{"tool_name":"write_scene","arguments":{"chapter_name":"Arrival","content":"Rain."},"status":"proposed"}])");
    json::Json second = request_body(1);
    const json::Json& last = second["messages"].back();
    EXPECT_EQ(last["role"], "tool");
    EXPECT_EQ(last["content"], "Queued for user review — Writing new scene in Arrival will be presented for approval.");

    auto done = events_of("done");
    ASSERT_EQ(done.size(), 1u);
    std::string saved = done[0]["data"]["content"].get<std::string>();
    EXPECT_TRUE(saved.starts_with(R"(<!--tool_proposals:[{"tool_name":"write_scene","arguments":{"chapter_name":"Arrival","content":"Rain."},"status":"proposed"}]-->)"))
        << saved;
    EXPECT_TRUE(saved.ends_with("-->\nI'd like to Write a new scene in **Arrival**. Review the details below and click "
                                "**Accept** when you're ready."))
        << saved;
    // The streamed reply was empty, and the proposals text reaches the panel through "done" alone.
    EXPECT_TRUE(events_of("token").empty());
    EXPECT_EQ(stored_replies(), 1);
}

TEST_F(AgentLoopTest, AReadAfterAWriteRunsAgain) {
    write_settings();
    model.script(ollama_reply({{"read_outline", json::Json::object()}}));
    model.script(ollama_reply({{"create_chapter", {{"name", "Coda"}}}}));
    model.script(ollama_reply({{"read_outline", json::Json::object()}}));
    model.script(ollama_reply({{"read_outline", json::Json::object()}}));
    model.script(ollama_reply({}, "Done"));
    ASSERT_TRUE(call("chat_send_message", turn_args("Add a chapter")).ok);
    std::vector<std::string> statuses;
    for (const json::Json& event : events_of("tool_activity")) {
        if (event["data"]["tool_name"] == "read_outline") statuses.push_back(event["data"]["status"]);
    }
    // The second read runs afresh after the write; the third is answered from the cache.
    EXPECT_EQ(statuses, (std::vector<std::string>{"running", "done", "running", "done", "done"}));
    EXPECT_EQ(model.requests().size(), 5u);
}

TEST_F(AgentLoopTest, ALockedBookRefusesEveryWriteOfTheTurn) {
    write_settings();
    auto outline = [&] {
        SQLite::Database connection = open_project_database(project_id);
        std::string out;
        for (const char* sql : {"SELECT id || name || sort_order || summary FROM chapters ORDER BY id",
                                "SELECT id || chapter_id || sort_order || synopsis FROM scenes ORDER BY id"}) {
            SQLite::Statement rows(connection, sql);
            while (rows.executeStep()) out += rows.getColumn(0).getString() + "\n";
        }
        return out;
    };
    open_project_database(project_id).exec("UPDATE books SET status = 'final'");
    const std::string before = outline();
    json::Json epilogue = json::Json::array({{{"action", "add_chapter"}, {"chapter_name", "Epilogue"}}});
    model.script(ollama_reply({{"create_chapter", {{"title", "Coda"}, {"book_name", "Tides"}}},
                               {"create_scene", {{"chapter_name", "Arrival"}, {"title", "Dusk"}}},
                               {"update_scene_synopsis", {{"scene_id", "s1"}, {"synopsis", "Rain falls."}}},
                               {"manage_outline", {{"operations", epilogue}}}}));
    model.script(ollama_reply({}, "The book is locked."));
    ASSERT_TRUE(call("chat_send_message", turn_args("Add a coda and an epilogue")).ok);

    const std::string locked = "Book is locked (status: final). Change the status to edit.";
    EXPECT_EQ(outline(), before);
    EXPECT_TRUE(events_of("outline_preview").empty());
    json::Json second = request_body(1);
    std::vector<std::string> answers;
    for (const json::Json& message : second["messages"]) {
        if (message["role"] == "tool") answers.push_back(message["content"].get<std::string>());
    }
    EXPECT_EQ(answers, std::vector<std::string>(4, locked));
    auto done = events_of("done");
    ASSERT_EQ(done.size(), 1u);
    std::string saved = done[0]["data"]["content"].get<std::string>();
    ASSERT_TRUE(saved.starts_with("<!--tool_results:")) << saved;
    json::Json results = json::Json::parse(saved.substr(17, saved.find("-->") - 17));
    ASSERT_EQ(results.size(), 4u);
    for (const json::Json& result : results) {
        EXPECT_EQ(result["success"], false);
        EXPECT_EQ(result["message"], locked);
    }
}

}  // namespace
}  // namespace pagora
