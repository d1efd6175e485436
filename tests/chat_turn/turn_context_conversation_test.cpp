// Mentions and summarisation of the conversation, through whole turns.
#include "support/library_instances.h"
#include "json/record.h"
#include "turn_context_fixture.h"

using pagora::db::open_project_database;

namespace pagora {
namespace {

using testing::TurnContextTest;
using Kind = testing::ScriptedModelServer::Kind;

// Plays two turns over the same stored conversation, first without and then with an explicit
// mention, and compares the entities resolved for each.
TEST_F(TurnContextTest, TheEntityIndexAndMentions) {
    settings.ollama_read_tools = true;
    write_settings();
    add_message("user", "Who is @[Character:Mara]?", 1);
    // The marker exists in the stored message alone. The history passed with the turn below lacks
    // it, so names reported as from_history must have come from the database.
    add_message("assistant", "<!--tool_entities:[\"mara\",\"Oskar\"]-->\nShe is the lead.", 2);
    json::Json history = json::Json::array({json::Json{{"role", "user"}, {"content", "Who is @[Character:Mara]?"}},
                                            json::Json{{"role", "assistant"}, {"content", "She is the lead."}}});
    run(turn_args("Hello", history));
    std::string prompt = system_prompt();
    // Characters are listed with their roles from the fixture's rows, whether or not they are
    // mentioned.
    EXPECT_NE(prompt.find("ENTITY INDEX (all entities in this project):\nCharacters: Mara (protagonist), Tom (supporting)"),
              std::string::npos)
        << prompt;
    // The stored reply's entity marker brings Mara's profile even without an explicit mention.
    EXPECT_EQ(json::dump(step("mentions_resolved")),
              R"({"all_resolved":["mara","Oskar"],"compact":true,"explicit":[],"from_history":["mara","Oskar"]})");

    json::Json args = turn_args("How does @Mara feel?", history);
    // The mention is passed as an argument as well as standing in the message text.
    args["mentions"] = json::Json::array({"Mara"});
    run(args);
    prompt = system_prompt();
    EXPECT_NE(prompt.find("## Character: Mara"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("\n\nIMPORTANT: Do NOT call read_entity for: Mara, Oskar. Their profiles are above — use "
                          "them directly."),
              std::string::npos);
    // The explicit "Mara" and the stored "mara" merge regardless of case. The explicit name comes
    // first and its spelling is kept; Oskar follows from the history.
    EXPECT_EQ(step("mentions_resolved")["all_resolved"], json::Json::array({"Mara", "Oskar"}));
    EXPECT_EQ(route()["search_queries"], json::Json::array({"Mara"}));
}

// Grows one conversation step by step and checks which messages reach the summariser. A call needs
// more than 18 stored messages and at least five new ones outside the window of 16, except that
// the first summary is made with three.
TEST_F(TurnContextTest, SummarisationFoldsEachMessageOnce) {
    settings.summarise_after = 18;
    settings.conversation_window = 16;
    write_settings();
    // Each turn's own reply is taken out again, so the stored conversation is exactly the one built here.
    auto turn = [&] {
        run(turn_args("Hello"));
        // Relies on "Fine." being the fixture's default answer; with another text nothing would be
        // deleted and all later counts would shift.
        exec("DELETE FROM chat_messages WHERE content = 'Fine.'");
    };
    // Odd numbers are the author's messages and even ones the assistant's, which the labels in the
    // requests below follow.
    for (int index = 1; index <= 18; ++index) {
        add_message(index % 2 ? "user" : "assistant", "m" + std::to_string(index), index);
    }
    turn();
    // Eighteen messages reach the threshold without passing it, so nothing is summarised although
    // two already lie outside the window.
    EXPECT_TRUE(model.requests(Kind::summariser).empty());
    EXPECT_TRUE(step("summarisation_started").is_null());

    // The 19th message passes the threshold: 19 - 16 = 3, so m1 to m3 are to be summarised.
    add_message("user", "m19", 19);
    exec("INSERT INTO project_memories (id, category, content) VALUES ('old', 'note', 'Mara never swims.')");
    // The reply holds all three sections. Its memories try out a category that is stored under
    // another name, a long text without a full stop, and one of 150 + 2 + 98 = 250 bytes with a
    // full stop at byte 151.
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
    // Stops the test here if the count is wrong, since the next line reads the first request.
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
        // The scope closes this connection before the next turn uses the database.
        SQLite::Database connection = open_project_database(project_id);
        EXPECT_EQ(connection.execAndGet("SELECT COUNT(*) FROM chat_memories").getInt64(), 1);
        // The list dash is stripped before the line is pinned to the conversation.
        EXPECT_EQ(connection.execAndGet("SELECT content FROM chat_pinned_context").getString(), "Working on chapter 1");
        SQLite::Statement memory(connection,
                                 "SELECT category, source_group_id FROM project_memories WHERE content = "
                                 "'Tom keeps the lighthouse.'");
        ASSERT_TRUE(memory.executeStep());
        // "idea" is stored as "note", and the memory remembers the chat group it came from.
        EXPECT_EQ(memory.getColumn(0).getString(), "note");
        EXPECT_EQ(memory.getColumn(1).getString(), group_id);
        // Long memories are cut within 200 bytes after their last full stop; one cut to nothing is never stored.
        EXPECT_EQ(connection.execAndGet("SELECT COUNT(*) FROM project_memories").getInt64(), 3);
        // The 250 bytes end after their full stop, at byte 151. With the older memory and the one
        // about Tom that makes the three rows counted above.
        EXPECT_EQ(connection.execAndGet("SELECT COUNT(*) FROM project_memories WHERE content = '" +
                                        std::string(150, 'a') + ".'")
                      .getInt64(),
                  1);
    }

    // Four messages later only m4 … m7 are outside the window and new: fewer than five, no call.
    for (int index = 20; index <= 23; ++index) add_message(index % 2 ? "user" : "assistant", "m" + std::to_string(index), index);
    // No reply is scripted for the summariser because none should be needed: 23 - 16 = 7 messages
    // are outside the window and m1 to m3 are already folded in.
    turn();
    EXPECT_EQ(model.requests(Kind::summariser).size(), 1u);
    EXPECT_NE(system_prompt().find("CONVERSATION SUMMARY (earlier context):\nThe author discussed the harbour."),
              std::string::npos);

    // With a fifth they are folded in, although all of them are older than the summary.
    add_message("assistant", "m24", 24);
    // This reply has no section headings; its whole text then serves as the summary, as the last
    // assertion of the test shows.
    model.script_summariser({200, {json::dump(json::Json{{"model", "summariser"},
                                                         {"message", {{"role", "assistant"}, {"content", "Later."}}},
                                                         {"done", true}})}});
    turn();
    summarised = model.requests(Kind::summariser);
    ASSERT_EQ(summarised.size(), 2u);
    std::string user_text = json::Json::parse(summarised[1].body)["messages"][1]["content"].get<std::string>();
    // The earlier summary is sent along, so the new one can replace it without the model seeing m1
    // to m3 again.
    EXPECT_NE(user_text.find("PREVIOUS SUMMARY:\nThe author discussed the harbour.\n\n"), std::string::npos) << user_text;
    EXPECT_TRUE(user_text.ends_with("NEW MESSAGES TO INCORPORATE:\nAssistant: m4\n\nAuthor: m5\n\nAssistant: m6\n\n"
                                    "Author: m7\n\nAssistant: m8"))
        << user_text;
    EXPECT_EQ(step("summarisation_started")["incremental"], true);

    // A summariser that fails leaves the stored summary in place.
    add_message("user", "m25", 25);
    // Now 30 - 16 = 14 messages are outside the window and m9 to m14 are new: six, enough for a
    // call. No summariser reply has been scripted for it.
    for (int index = 26; index <= 30; ++index) add_message(index % 2 ? "user" : "assistant", "m" + std::to_string(index), index);
    turn();
    // The failure appears in the trace while the turn itself still succeeds, which run() asserts.
    EXPECT_TRUE(step("summarisation_error")["error"].get<std::string>().starts_with("Summarisation failed: "));
    EXPECT_NE(system_prompt().find("CONVERSATION SUMMARY (earlier context):\nLater."), std::string::npos);
}

}  // namespace
}  // namespace pagora
