// Retrieval, scope, summarisation and mentions, through whole turns.
#include "support/library_instances.h"
#include "chat_turn/chat_turn.h"
#include "index/vector_store.h"
#include "json/record.h"
#include "tools/tool_dev_commands.h"
#include "turn_context_fixture.h"

using pagora::db::open_project_database;
using pagora::providers::JsonValue;

namespace pagora {
namespace {

using testing::TurnContextTest;
using Kind = testing::ScriptedModelServer::Kind;

TEST_F(TurnContextTest, TheEntityIndexAndMentions) {
    settings.ollama_read_tools = true;
    write_settings();
    add_message("user", "Who is @[Character:Mara]?", 1);
    add_message("assistant", "<!--tool_entities:[\"mara\",\"Oskar\"]-->\nShe is the lead.", 2);
    json::Json history = json::Json::array({json::Json{{"role", "user"}, {"content", "Who is @[Character:Mara]?"}},
                                            json::Json{{"role", "assistant"}, {"content", "She is the lead."}}});
    run(turn_args("Hello", history));
    std::string prompt = system_prompt();
    EXPECT_NE(prompt.find("ENTITY INDEX (all entities in this project):\nCharacters: Mara (protagonist), Tom (supporting)"),
              std::string::npos)
        << prompt;
    // The stored reply's entity marker brings Mara's profile even without an explicit mention.
    EXPECT_EQ(json::dump(step("mentions_resolved")),
              R"({"all_resolved":["mara","Oskar"],"compact":true,"explicit":[],"from_history":["mara","Oskar"]})");

    json::Json args = turn_args("How does @Mara feel?", history);
    args["mentions"] = json::Json::array({"Mara"});
    run(args);
    prompt = system_prompt();
    EXPECT_NE(prompt.find("## Character: Mara"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("\n\nIMPORTANT: Do NOT call read_entity for: Mara, Oskar. Their profiles are above — use "
                          "them directly."),
              std::string::npos);
    EXPECT_EQ(step("mentions_resolved")["all_resolved"], json::Json::array({"Mara", "Oskar"}));
    EXPECT_EQ(route()["search_queries"], json::Json::array({"Mara"}));
}

TEST_F(TurnContextTest, SummarisationFoldsEachMessageOnce) {
    settings.summarise_after = 18;
    settings.conversation_window = 16;
    write_settings();
    // Each turn's own reply is taken out again, so the stored conversation is exactly the one built here.
    auto turn = [&] {
        run(turn_args("Hello"));
        exec("DELETE FROM chat_messages WHERE content = 'Fine.'");
    };
    for (int index = 1; index <= 18; ++index) {
        add_message(index % 2 ? "user" : "assistant", "m" + std::to_string(index), index);
    }
    turn();
    EXPECT_TRUE(model.requests(Kind::summariser).empty());
    EXPECT_TRUE(step("summarisation_started").is_null());

    add_message("user", "m19", 19);
    exec("INSERT INTO project_memories (id, category, content) VALUES ('old', 'note', 'Mara never swims.')");
    model.script_summariser(
        {200, {json::dump(json::Json{
                  {"model", "summariser"},
                  {"message",
                   {{"role", "assistant"},
                    {"content", "## SUMMARY\nThe author discussed the harbour.\n## THREAD_CONTEXT\n- Working on "
                                "chapter 1\n## PROJECT_MEMORIES\n- [idea] Tom keeps the lighthouse.\n- [decision] ;" +
                                    std::string(240, 'z') + "\n- [constraint] " + std::string(150, 'a') + ". " +
                                    std::string(98, 'b')}}},
                  {"done", true}})}});
    turn();
    auto summarised = model.requests(Kind::summariser);
    ASSERT_EQ(summarised.size(), 1u);
    json::Json body = json::Json::parse(summarised[0].body);
    EXPECT_EQ(body["model"], "summariser");
    EXPECT_EQ(body["keep_alive"], "0");
    EXPECT_EQ(body["options"]["num_ctx"], 8192);
    // (Ollama's one-shot requests ask the model not to think, ahead of the text.)
    EXPECT_TRUE(body["messages"][1]["content"].get<std::string>().ends_with(
        "\nEXISTING PROJECT MEMORIES (do NOT repeat these):\n- Mara never swims.\n\nNEW MESSAGES TO "
        "INCORPORATE:\nAuthor: m1\n\nAssistant: m2\n\nAuthor: m3"))
        << body["messages"][1]["content"];
    EXPECT_EQ(json::dump(step("summarisation_started")),
              R"({"incremental":false,"new_messages_to_summarise":3,"total_messages":19})");
    EXPECT_NE(system_prompt().find("\n\nCONVERSATION SUMMARY (earlier context):\nThe author discussed the harbour."),
              std::string::npos);
    {
        SQLite::Database connection = open_project_database(project_id);
        EXPECT_EQ(connection.execAndGet("SELECT COUNT(*) FROM chat_memories").getInt64(), 1);
        EXPECT_EQ(connection.execAndGet("SELECT content FROM chat_pinned_context").getString(), "Working on chapter 1");
        SQLite::Statement memory(connection,
                                 "SELECT category, source_group_id FROM project_memories WHERE content = "
                                 "'Tom keeps the lighthouse.'");
        ASSERT_TRUE(memory.executeStep());
        EXPECT_EQ(memory.getColumn(0).getString(), "note");
        EXPECT_EQ(memory.getColumn(1).getString(), group_id);
        // Long memories are cut within 200 bytes after their last full stop; one cut to nothing is never stored.
        EXPECT_EQ(connection.execAndGet("SELECT COUNT(*) FROM project_memories").getInt64(), 3);
        EXPECT_EQ(connection.execAndGet("SELECT COUNT(*) FROM project_memories WHERE content = '" +
                                        std::string(150, 'a') + ".'")
                      .getInt64(),
                  1);
    }

    // Four messages later only m4 … m7 are outside the window and new: fewer than five, no call.
    for (int index = 20; index <= 23; ++index) add_message(index % 2 ? "user" : "assistant", "m" + std::to_string(index), index);
    turn();
    EXPECT_EQ(model.requests(Kind::summariser).size(), 1u);
    EXPECT_NE(system_prompt().find("CONVERSATION SUMMARY (earlier context):\nThe author discussed the harbour."),
              std::string::npos);

    // With a fifth they are folded in, although all of them are older than the summary.
    add_message("assistant", "m24", 24);
    model.script_summariser({200, {json::dump(json::Json{{"model", "summariser"},
                                                         {"message", {{"role", "assistant"}, {"content", "Later."}}},
                                                         {"done", true}})}});
    turn();
    summarised = model.requests(Kind::summariser);
    ASSERT_EQ(summarised.size(), 2u);
    std::string user_text = json::Json::parse(summarised[1].body)["messages"][1]["content"].get<std::string>();
    EXPECT_NE(user_text.find("PREVIOUS SUMMARY:\nThe author discussed the harbour.\n\n"), std::string::npos) << user_text;
    EXPECT_TRUE(user_text.ends_with("NEW MESSAGES TO INCORPORATE:\nAssistant: m4\n\nAuthor: m5\n\nAssistant: m6\n\n"
                                    "Author: m7\n\nAssistant: m8"))
        << user_text;
    EXPECT_EQ(step("summarisation_started")["incremental"], true);

    // A summariser that fails leaves the stored summary in place.
    add_message("user", "m25", 25);
    for (int index = 26; index <= 30; ++index) add_message(index % 2 ? "user" : "assistant", "m" + std::to_string(index), index);
    turn();
    EXPECT_TRUE(step("summarisation_error")["error"].get<std::string>().starts_with("Summarisation failed: "));
    EXPECT_NE(system_prompt().find("CONVERSATION SUMMARY (earlier context):\nLater."), std::string::npos);
}

// "Chapter 1" is the first chapter after the book's front-matter page, as the tools and the editor count.
TEST_F(TurnContextTest, ChapterOneIsTheFirstChapterAfterTheFrontMatter) {
    write_settings();
    exec("UPDATE chapters SET sort_order = sort_order + 1 WHERE book_id = 'b1'");
    exec("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES "
         "('fm', 'b1', 'Front Matter', 0, 'front_matter')");
    exec("INSERT INTO scenes (id, chapter_id, sort_order, synopsis) VALUES ('t1', 'fm', 0, '')");
    {
        index::VectorStore store = index::open_vector_store(vectors());
        auto metadata = [](const char* chapter, const char* name, const char* scene) {
            return nlohmann::json{{"book_index", 1},      {"chapter_id", chapter}, {"chapter_name", name},
                                  {"scene_id", scene},    {"scene_sort_order", 0}};
        };
        add_chunk(store, "manuscripts/t1.html", 0, "The dedication.", metadata("fm", "Front Matter", "t1"));
        add_chunk(store, "manuscripts/s1.html", 0, "Mara lands at the harbour.", metadata("c1", "Arrival", "s1"));
        add_chunk(store, "manuscripts/s3.html", 0, "The storm.", metadata("c2", "Storm", "s3"));
    }
    run(turn_args("What happens in chapter 1?"));
    EXPECT_EQ(json::dump(step("metadata_retrieval")), R"({"field":"chapter_id","ids":["c1"],"total_chunks":1})");
    std::string user = last_answer_request()["messages"].back()["content"].get<std::string>();
    EXPECT_NE(user.find("Mara lands at the harbour."), std::string::npos) << user;
    EXPECT_EQ(user.find("The dedication."), std::string::npos) << user;
    EXPECT_EQ(user.find("The storm."), std::string::npos) << user;
}

TEST_F(TurnContextTest, AChapterScopeBringsItsChunksInStoryOrder) {
    write_settings();
    {
        index::VectorStore store = index::open_vector_store(vectors());
        auto metadata = [](const char* chapter, const char* scene, int order) {
            return nlohmann::json{{"book_index", 1},        {"chapter_index", chapter == std::string("c1") ? 1 : 2},
                                  {"chapter_id", chapter},  {"chapter_name", chapter == std::string("c1") ? "Arrival" : "Storm"},
                                  {"scene_id", scene},      {"scene_sort_order", order}};
        };
        add_chunk(store, "manuscripts/s2.html", 1, "Second scene, part two.", metadata("c1", "s2", 1));
        add_chunk(store, "manuscripts/s2.html", 0, "Second scene, part one.", metadata("c1", "s2", 1));
        add_chunk(store, "manuscripts/s1.html", 0, "First scene.", metadata("c1", "s1", 0));
        add_chunk(store, "manuscripts/s3.html", 0, "The storm.", metadata("c2", "s3", 0));
        // Indexed under an old chapter id, found again by the chapter's name.
        nlohmann::json stale = metadata("c2", "s3", 1);
        stale["chapter_id"] = "old";
        add_chunk(store, "manuscripts/old.html", 0, "Stale storm.", stale);
    }
    run(turn_args("What happens in chapter one?"));
    EXPECT_EQ(json::dump(step("metadata_retrieval")), R"({"field":"chapter_id","ids":["c1"],"total_chunks":3})");
    EXPECT_EQ(json::dump(step("retriever_result")), R"({"chunks":3})");
    std::string user = last_answer_request()["messages"].back()["content"].get<std::string>();
    std::size_t first = user.find("First scene.");
    std::size_t second = user.find("Second scene, part one.");
    std::size_t third = user.find("Second scene, part two.");
    EXPECT_TRUE(user.starts_with("[REFERENCE MATERIAL — retrieved from the manuscript"));
    EXPECT_TRUE(first < second && second < third && third != std::string::npos) << user;
    EXPECT_EQ(user.find("The storm."), std::string::npos);
    EXPECT_TRUE(user.ends_with("\n\n---\n[END OF REFERENCE MATERIAL]\n\nWhat happens in chapter one?")) << user;
    EXPECT_EQ(events_of("status")[1]["data"], "Retrieving context...");

    {
        index::VectorStore store = index::open_vector_store(vectors());
        store.connection().exec("DELETE FROM chunks WHERE source_path = 'manuscripts/s3.html'");
    }
    run(turn_args("Look at chapter 2"));
    EXPECT_EQ(json::dump(step("metadata_name_match")), R"({"chapter_names":["Storm"],"chunks_found":1})");
    EXPECT_FALSE(step("metadata_id_miss").is_null());
    EXPECT_NE(last_answer_request()["messages"].back()["content"].get<std::string>().find("Stale storm."),
              std::string::npos);

    // No scope: the semantic search over the scripted embeddings.
    run(turn_args("Tell me about the harbour"));
    EXPECT_TRUE(step("metadata_retrieval").is_null());
    EXPECT_EQ(json::dump(step("retrieval_queries")), R"({"queries":["harbour"],"source":"router"})");
    EXPECT_FALSE(step("retriever_result").is_null());
}

TEST_F(TurnContextTest, TheManuscriptSearchTool) {
    tools::register_tool_dev_commands(registry);
    write_settings();
    auto run_tool = [&](json::Json arguments) {
        json::Json args = {{"projectId", project_id}, {"toolName", "search_manuscript"}, {"arguments", arguments}};
        Outcome outcome = call("dev_run_tool", args);
        EXPECT_TRUE(outcome.ok) << outcome.answer.dump();
        return outcome.answer;
    };
    json::Json missing = run_tool({{"query", 5}});
    EXPECT_EQ(missing["success"], false);
    EXPECT_EQ(missing["message"], "Missing required field: query");
    EXPECT_EQ(run_tool({{"query", ""}})["message"], "Missing required field: query");
    json::Json empty = run_tool({{"query", "harbour"}});
    EXPECT_EQ(empty["success"], true);
    EXPECT_EQ(empty["message"], "No relevant passages found.");
    {
        index::VectorStore store = index::open_vector_store(vectors());
        for (int index = 0; index < 10; ++index) {
            add_chunk(store, "manuscripts/s" + std::to_string(index) + ".html", 0, "Passage " + std::to_string(index),
                      nlohmann::json::object(), {1, static_cast<float>(index), 0});
        }
    }
    json::Json found = run_tool({{"query", "harbour"}});
    EXPECT_EQ(found["success"], true);
    std::string text = found["message"].get<std::string>();
    std::size_t passages = 1;
    for (std::size_t at = text.find("\n\n---\n\n"); at != std::string::npos; at = text.find("\n\n---\n\n", at + 1)) {
        ++passages;
    }
    EXPECT_EQ(passages, 8u) << text;
    EXPECT_EQ(chat_turn::search_manuscript(JsonValue{{"query", "x"}}, std::nullopt, index::BuiltInEmbedder{}, "", nullptr)
                  .message,
              "No vector index available. Index the project first.");
}

}  // namespace
}  // namespace pagora
