// Routing and the editor's place, through whole turns.
#include "support/library_instances.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/editor_location.h"
#include "json/record.h"
#include "turn_context_fixture.h"

using pagora::db::open_project_database;

namespace pagora {
namespace {

using testing::TurnContextTest;
using Reply = testing::ScriptedModelServer::Reply;
using Kind = testing::ScriptedModelServer::Kind;

/// A whole (not streamed) router reply that calls the classification tool with these arguments.
Reply classification(const json::Json& arguments) {
    // The arguments go in as a JSON object, not as a string of JSON, which is the form Ollama uses
    // for tool calls.
    json::Json call = {{"function", {{"name", "classify_intent"}, {"arguments", arguments}}}};
    json::Json body = {{"model", "router"},
                       {"message", {{"role", "assistant"}, {"content", ""}, {"tool_calls", json::Json::array({call})}}},
                       {"done", true}};
    // The whole reply is one piece without a line end, because the router is asked with stream off
    // and its body is parsed as a single JSON document.
    return {200, {json::dump(body)}};
}

TEST_F(TurnContextTest, TheRouterRequestAndAFailedRouter) {
    write_settings();
    // The reply has to be scripted before the turn runs, since the router is called inside it. Its
    // list of search queries is empty, which leaves the queries to the fallback while the title
    // stays the router's.
    model.script_router(classification({{"task_type", "question"}, {"tone", "conversational"},
                                        {"retrieval_mode", "semantic"}, {"search_queries", json::Json::array()},
                                        {"write_action", false}, {"title", "Greeting"}}));
    run(turn_args("Hello there"));
    auto routed = model.requests(Kind::router);
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].request_line, "POST /api/chat HTTP/1.1");
    json::Json body = json::Json::parse(routed[0].body);
    EXPECT_EQ(body["model"], "router");
    EXPECT_EQ(body["stream"], false);
    EXPECT_EQ(body["keep_alive"], "0");
    EXPECT_EQ(body["options"]["num_predict"], 2048);
    EXPECT_EQ(body["options"]["num_ctx"], 4096);
    ASSERT_EQ(body["messages"].size(), 2u);
    std::string prompt = body["messages"][0]["content"].get<std::string>();
    // The size is in bytes and pins the whole prompt text, so an edit to the prompt that changes
    // its length needs a new number here. The two checks below pin only its beginning and end.
    EXPECT_EQ(prompt.size(), 4815u);
    EXPECT_TRUE(prompt.starts_with("You are an intent classifier and query planner for a book-writing assistant.\n\n"));
    EXPECT_TRUE(prompt.ends_with("- \"World Building Discussion\"\n\n"));
    EXPECT_EQ(body["messages"][1]["content"], "Hello there");
    ASSERT_EQ(body["tools"].size(), 1u);
    EXPECT_EQ(body["tools"][0]["function"]["name"], "classify_intent");
    EXPECT_EQ(json::dump(body["tools"][0]["function"]["parameters"]["required"]),
              R"(["task_type","tone","retrieval_mode","search_queries","write_action","title"])");
    EXPECT_EQ(route()["title"], "Greeting");
    EXPECT_FALSE(step("router_tool_call").is_null());
    EXPECT_EQ(json::dump(step("fallback_enrichment")),
              R"({"enriched_queries":["Hello there"],"enriched_refs":[],"enriched_title":"Greeting",)"
              R"("queries_from":"fallback","structural_refs_from":"fallback","title_from":"router"})");

    // Unscripted, the router answers 500: the fallback decision, completed by the rules.
    run(turn_args("Can you help me?"));
    // Comparing the dump of the whole decision also catches a member that was added or lost, which
    // checks on single members would miss.
    EXPECT_EQ(json::dump(route()),
              R"({"chapters":[],"retrieval_mode":"semantic","search_queries":[],"structural_refs":[],)"
              R"("task_type":"question","title":"Can you help me?","tone":"conversational","write_action":false})");
    EXPECT_TRUE(step("router_error")["error"].get<std::string>().starts_with("API error (500)"))
        << step("router_error");
    EXPECT_EQ(json::dump(step("retrieval_skipped")), R"({"reason":"no_queries_no_scope"})");
    // The status loop proves that skipped retrieval is not announced to the user either. It also
    // passes when the turn sends no status at all.
    for (const json::Json& event : events_of("status")) EXPECT_NE(event["data"], "Retrieving context...");

    // A short follow-up takes the last reply along.
    json::Json history = json::Json::array({json::Json{{"role", "assistant"}, {"content", "Shall I add her?"}}});
    run(turn_args("sure", history));
    json::Json followed = json::Json::parse(model.requests(Kind::router).back().body);
    // The last router request belongs to the turn just run; its three messages are the prompt, the
    // assistant's earlier reply and "sure".
    ASSERT_EQ(followed["messages"].size(), 3u);
    EXPECT_EQ(json::dump(followed["messages"][1]), R"({"role":"assistant","content":"Shall I add her?"})");
    EXPECT_EQ(step("router")["has_context"], true);
}

// Each case runs a full turn and compares only the route members it names, so a case stays valid
// when other members of the decision change.
TEST_F(TurnContextTest, RulesOverTheRouterDecision) {
    write_settings();
    struct Case {
        std::string message;
        json::Json router;  // null: the router fails
        std::string checks;  // route members, as JSON
        // Holds the dump of the retrieval_skipped step. The text "null" means that the step is
        // absent, so retrieval was not skipped.
        std::string skipped;
    };
    // Number words come out as digits in a string: "three" gives "3", and "fourteen" gives "14"
    // and not also "4". In the last case the closing question turns the router's canon_edit and
    // write_action around, while its task type, rewrite, is kept.
    const Case cases[] = {
        {"Delete the character Mara", nullptr, R"({"write_action":true})", R"({"reason":"write_action"})"},
        {"Chapter three feels slow", nullptr,
         R"({"chapters":["3"],"structural_refs":[{"identifier":"3","level":"chapter"}]})", "null"},
        {"What happens in chapter fourteen?", nullptr,
         R"({"chapters":["14"],"structural_refs":[{"identifier":"14","level":"chapter"}]})", "null"},
        {"Rewrite the storm scene. What do you think?",
         {{"task_type", "rewrite"}, {"tone", "canon_edit"}, {"write_action", true}, {"title", "Storm"}},
         R"({"task_type":"rewrite","tone":"conversational","write_action":false})", "null"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.message);
        // A null router is left unscripted, so the server's error answer leads to the fallback
        // decision, and the rules alone have to produce the expected members.
        if (!entry.router.is_null()) model.script_router(classification(entry.router));
        run(turn_args(entry.message));
        json::Json decision = route();
        const json::Json checks = json::Json::parse(entry.checks);
        for (const auto& [key, value] : checks.items()) {
            EXPECT_EQ(json::dump(decision[key]), json::dump(value)) << key;
        }
        EXPECT_EQ(json::dump(step("retrieval_skipped")), entry.skipped);
    }
}

TEST_F(TurnContextTest, TheEditorLocationAndThePage) {
    write_settings();
    const std::string heading =
        "CURRENT EDITOR LOCATION (the user is currently viewing this part of the book — when they say \"this "
        "scene\", \"this chapter\", \"here\", etc., they mean this):\n";
    json::Json args = turn_args("Hello");
    args["bookId"] = "b1";
    args["sceneId"] = "s1";
    run(args);
    std::string prompt = system_prompt();
    // One search over the joined text checks the order as well: heading, location, page sentence
    // and outline section must follow each other with nothing between them. No activePage was
    // given, so the page is the editor.
    EXPECT_NE(prompt.find(heading +
                          "Book 1: \"Book 1\", Chapter 1: \"Arrival\", Scene 1, (Mara lands at the harbour.), POV: "
                          "Mara\nThe user is currently on the editor page.\n\nOUTLINE TOOL: "),
              std::string::npos)
        << prompt;
    EXPECT_EQ(step("editor_location")["page"], "editor");

    // The book and scene are still set in args, so only the page changes, and with it the outline
    // section that follows.
    args["activePage"] = "workspace";
    run(args);
    EXPECT_NE(system_prompt().find("The user is currently on the workspace page.\n\nWORKSPACE OUTLINE MODE: "),
              std::string::npos);

    run(turn_args("Hello"));
    EXPECT_EQ(system_prompt().find("CURRENT EDITOR LOCATION"), std::string::npos);
    EXPECT_TRUE(step("editor_location").is_null());
    json::Json timeline = turn_args("Hello");
    timeline["activePage"] = "timeline";
    run(timeline);
    // With a page but no book or scene, the page sentence comes straight after the heading and
    // there is no location line.
    EXPECT_NE(system_prompt().find(heading + "The user is currently on the timeline page.\n\nOUTLINE TOOL: "),
              std::string::npos);
}

TEST_F(TurnContextTest, EditorLocationLines) {
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b2', 'Sequel', 1)");
    // Dawn and Dusk share sort order 1, yet Dusk must come out as chapter 2, so the count needs a
    // way to settle ties. The title page takes no number.
    exec("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES "
         "('f1', 'b2', 'Title page', 0, 'front_matter'), ('d1', 'b2', 'Dawn', 1, 'regular'), "
         "('d2', 'b2', 'Dusk', 1, 'regular')");
    // A point of view whose character is gone (the database would otherwise clear it).
    exec("PRAGMA foreign_keys = OFF; INSERT INTO scenes (id, chapter_id, sort_order, synopsis, pov_character_id) VALUES "
         "('t1', 'f1', 0, '', NULL), ('e1', 'd2', 4, '" + std::string(80, 'x') + "', 'gone'), "
         "('e2', 'd2', 5, '" + std::string(79, 'y') + "é', NULL)");
    // The deleted scene sorts before e1 and e2 but is not counted: their sort orders 4 and 5
    // become Scene 1 and Scene 2.
    exec("INSERT INTO scenes (id, chapter_id, sort_order, deleted_at) VALUES ('gone1', 'd2', 0, '2026-01-01')");
    using Optional = std::optional<std::string>;
    struct Case {
        Optional book;
        Optional scene;
        Optional line;
    };
    // The book named by the caller wins over the scene's own book, hence Book 1 beside Dusk. The
    // synopsis limit is in bytes: 80 x stay whole, while 79 y and a two-byte é make 81, and the
    // cut falls back to 79 so as not to split the é. A missing point-of-view character drops the
    // POV part.
    const Case cases[] = {
        {"b2", std::nullopt, "Book 2: \"Sequel\""},
        {"nope", std::nullopt, std::nullopt},
        {std::nullopt, "t1", "Book 2: \"Sequel\", Book Pages, Scene 1"},
        {"b1", "e1", "Book 1: \"Book 1\", Chapter 2: \"Dusk\", Scene 1, (" + std::string(80, 'x') + ")"},
        {std::nullopt, "e2", "Book 2: \"Sequel\", Chapter 2: \"Dusk\", Scene 2, (" + std::string(79, 'y') + "...)"},
        {"b1", "gone1", "Book 1: \"Book 1\""},
        {std::nullopt, "gone1", std::nullopt},
    };
    SQLite::Database connection = open_project_database(project_id);
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.scene.value_or("-") + " " + entry.book.value_or("-"));
        EXPECT_EQ(chat_turn::describe_editor_location(connection, entry.book, entry.scene), entry.line);
    }
}

}  // namespace
}  // namespace pagora
