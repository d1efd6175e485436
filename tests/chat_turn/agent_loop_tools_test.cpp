#include "support/library_instances.h"
#include "agent_loop_fixture.h"
#include "chat_turn/prompt_texts.h"
#include "json/record.h"
#include "tools/project_changes.h"
#include "tools/tool_definitions.h"

using pagora::db::open_project_database;

namespace pagora {
namespace {

using testing::AgentLoopTest;
using Reply = testing::ScriptedModelServer::Reply;

/// An Ollama stream whose final line carries these tool calls (name, arguments) and this text.
Reply ollama_reply(std::vector<std::pair<std::string, json::Json>> calls, const std::string& content = "") {
    json::Json message = {{"role", "assistant"}, {"content", content}};
    if (!calls.empty()) {
        json::Json list = json::Json::array();
        for (auto& [name, arguments] : calls) list.push_back({{"function", {{"name", name}, {"arguments", arguments}}}});
        message["tool_calls"] = list;
    }
    json::Json line = {{"model", "m"}, {"message", message}, {"done", false}};
    return Reply{200, {json::dump(line) + "\n", "{\"message\":{\"role\":\"assistant\",\"content\":\"\"},\"done\":true}\n"}};
}

TEST_F(AgentLoopTest, TheRequestOffersTheCatalogueAndTheProjectContext) {
    write_settings();
    model.script(ollama_reply({}, "Hello"));
    ASSERT_TRUE(call("chat_send_message", turn_args("Hi")).ok);
    json::Json body = request_body(0);
    std::vector<std::string> offered;
    for (const json::Json& tool : body["tools"]) offered.push_back(tool["function"]["name"].get<std::string>());
    std::vector<std::string> catalogue;
    for (auto group : {tools::build_read_tool_definitions(), tools::build_write_tool_definitions(),
                       tools::build_prose_tool_definitions(), tools::build_outline_tool_definition()}) {
        for (const auto& tool : group) catalogue.push_back(tool.name);
    }
    EXPECT_EQ(offered.size(), 34u);
    EXPECT_EQ(offered, catalogue);

    std::string system = body["messages"][0]["content"].get<std::string>();
    EXPECT_TRUE(system.starts_with("YOUR ROLE:\nYou are Pagora — a creative writing assistant"));
    const std::string joint = "\n\n---\n\n---DYNAMIC---\n\n---\n\n";
    std::size_t first = system.find(joint);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(system.find(joint, first + 1), std::string::npos);
    EXPECT_NE(system.find("\n\n---\n\n" + std::string(chat_turn::tools_text) + "\n\n---\n\nBOOK CONTEXT:\nA harbour town."),
              std::string::npos);
    EXPECT_NE(system.find("BOOK STRUCTURE (compact table of contents — chapter titles with one-line summaries for the "
                          "active book, titles only for other books. For full chapter synopses or scene-level detail, "
                          "use the read_outline tool):\n### Chapter 1: Arrival\n  Mira lands.\n  (2 scenes)\n"
                          "### Chapter 2: Storm\n\n\nSTORY BIBLE: 2 characters — use read_story_bible to see "
                          "characters, relationships, items, timelines, and what each character knows at each story "
                          "event.\n\nSTORY BIBLE (auto-injected)\n\n"),
              std::string::npos)
        << system;
    EXPECT_NE(system.find("over-emphasising them):\n### Decisions\n- Mira never swims.\n### Notes\n- The author is Ana."),
              std::string::npos);
    EXPECT_NE(system.find(joint + chat_turn::conversational_voice_text), std::string::npos);
}

TEST_F(AgentLoopTest, TheHistoryWindowAndContextUsage) {
    settings.conversation_window = 16;
    write_settings();
    model.script(ollama_reply({}, "Hello"));
    json::Json history = json::Json::array();
    for (int index = 0; index < 18; ++index) {
        bool assistant = index % 2 == 1;
        std::string content = "item " + std::to_string(index);
        if (assistant) content = "<!--tool_calls:[]--><!--thinking:\"x\"-->\n" + content;
        history.push_back({{"role", assistant ? "assistant" : "user"}, {"content", content}});
    }
    ASSERT_TRUE(call("chat_send_message", turn_args("Now", history)).ok);
    json::Json body = request_body(0);
    ASSERT_EQ(body["messages"].size(), 18u);
    EXPECT_EQ(body["messages"][1]["content"], "item 2");
    EXPECT_EQ(body["messages"][2]["content"], "item 3");
    EXPECT_EQ(body["messages"][17]["content"], "Now");
    std::uint64_t used = 0;
    for (const json::Json& message : body["messages"]) used += message["content"].get<std::string>().size();
    auto usage = events_of("context_usage");
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(json::dump(usage[0]["data"]),
              R"({"used_chars":)" + std::to_string(used) + R"(,"budget_chars":65536,"message_count":16})");
}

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

TEST_F(AgentLoopTest, ATurnTellsOnceWhatItsExecutedWritesChanged) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, json::Json>> calls;
        std::vector<std::string> told;  // one event's "changed", or none
    };
    const Case cases[] = {
        {"reads only", {{"read_outline", json::Json::object()}, {"list_entities", {{"entity_type", "character"}}}}, {}},
        {"a queued proposal", {{"create_character", {{"name", "Tobias"}}}}, {}},
        {"a write that failed", {{"create_chapter", json::Json::object()}}, {}},
        {"two executed writes",
         {{"create_book", {{"title", "Second"}}}, {"create_chapter", {{"title", "Coda"}}}},
         {"books", "chapters", "scenes"}},
    };
    write_settings();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<json::Json> told;
        tools::set_project_change_listener([&](const json::Json& payload) { told.push_back(payload); });
        model.script(ollama_reply(row.calls));
        model.script(ollama_reply({}, "Done"));
        ASSERT_TRUE(call("chat_send_message", turn_args("Go")).ok);
        tools::set_project_change_listener(nullptr);
        if (row.told.empty()) {
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0]["project_id"], project_id);
        EXPECT_EQ(told[0]["changed"].get<std::vector<std::string>>(), row.told);
    }
}

TEST_F(AgentLoopTest, AChangeBetweenTurnsIsSeenByTheNextTurn) {
    struct Case {
        const char* name;
        const char* change;
        const char* seen;
    };
    const Case cases[] = {
        {"a chapter renamed", "UPDATE chapters SET name = 'Landfall' WHERE id = 'c1'", "Chapter 1: Landfall"},
        {"a scene's point of view set", "UPDATE scenes SET pov_character_id = 'p2' WHERE id = 's1'", "(POV: Bo)"},
        {"a character renamed", "UPDATE characters SET name = 'Tobias Vell' WHERE id = 'p1'", "Tobias Vell"},
        {"a memory added", "INSERT INTO project_memories (id, category, content) VALUES ('m3', 'note', 'Bo hates boats.')",
         "Bo hates boats."},
        {"a world entry added",
         "INSERT INTO world_entries (id, name, category, content) VALUES ('w1', 'The Tide Bell', 'lore', 'Rings at ebb.')",
         "The Tide Bell"},
        {"the conversation's prompt set", "UPDATE chat_groups SET system_prompt = 'Answer in verse.'", "Answer in verse."},
    };
    write_settings();
    auto system_text = [&] {
        model.script(ollama_reply({}, "Noted"));
        EXPECT_TRUE(call("chat_send_message", turn_args("What now?")).ok);
        json::Json body = request_body(model.requests().size() - 1);
        return body["messages"][0]["content"].get<std::string>();
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(system_text().find(row.seen), std::string::npos);
        open_project_database(project_id).exec(row.change);
        EXPECT_NE(system_text().find(row.seen), std::string::npos);
    }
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
