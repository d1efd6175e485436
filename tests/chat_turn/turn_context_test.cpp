// Routing, scope, retrieval, summarisation, mentions and the editor's place, through whole turns.
#include "chat/summaries.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/editor_location.h"
#include "chat_turn_fixture.h"
#include "index/vector_store.h"
#include "json/record.h"
#include "tools/tool_dev_commands.h"

using pagora::db::new_uuid;
using pagora::db::open_project_database;
using pagora::providers::JsonValue;
using pagora::settings::ProviderType;

namespace pagora {
namespace {

using Reply = testing::ScriptedModelServer::Reply;
using Kind = testing::ScriptedModelServer::Kind;

// Builds one line of Ollama's streamed chat format, which is one JSON object per line. The line
// end is part of the format, as it tells the reader where an object stops.
std::string ollama_line(const std::string& content, bool done = false) {
    json::Json line = json::Json::object();
    line["model"] = "m";
    line["message"] = {{"role", "assistant"}, {"content", content}};
    line["done"] = done;
    return json::dump(line) + "\n";
}

// A streamed answer takes two lines: the first carries the text, and the second has empty content
// with done set, which ends the stream.
Reply answer(const std::string& text = "Fine.") { return {200, {ollama_line(text), ollama_line("", true)}}; }

/// A whole (not streamed) router reply that calls the classification tool with these arguments.
Reply classification(const json::Json& arguments) {
    // Unlike the streamed answer, this is a single JSON document with done already true. The
    // arguments are nested as an object, so a case can pass just the members it wants the router
    // to decide.
    json::Json call = {{"function", {{"name", "classify_intent"}, {"arguments", arguments}}}};
    json::Json body = {{"model", "router"},
                       {"message", {{"role", "assistant"}, {"content", ""}, {"tool_calls", json::Json::array({call})}}},
                       {"done", true}};
    return {200, {json::dump(body)}};
}

// The fixture seeds a small project and reads each turn's results back from two places: the events
// sent to the user interface and the requests the scripted server recorded. A test adjusts the
// settings, calls write_settings and scripts any router or summariser reply before it calls run,
// because the whole turn happens inside that call.
class TurnContextTest : public testing::ChatTurnTest {
protected:
    // The base set-up goes first because exec opens the database by project_id, which this class
    // does not set itself.
    void SetUp() override {
        ChatTurnTest::SetUp();
        settings.provider_type = ProviderType::ollama;
        // The step helper reads trace events, so the tests that look at trace steps depend on this
        // setting.
        settings.show_trace = true;
        // Rows go in from parent to child, books before chapters and characters before scenes,
        // because scenes refer to both. Sort orders count from 0 while the texts count from 1, so
        // Arrival at 0 is shown as Chapter 1.
        exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Book 1', 0)");
        exec("INSERT INTO chapters (id, book_id, name, sort_order) VALUES ('c1', 'b1', 'Arrival', 0), "
             "('c2', 'b1', 'Storm', 1)");
        exec("INSERT INTO characters (id, name, role) VALUES ('mara', 'Mara', 'protagonist'), "
             "('tom', 'Tom', 'supporting')");
        exec("INSERT INTO scenes (id, chapter_id, sort_order, synopsis, pov_character_id) VALUES "
             "('s1', 'c1', 0, 'Mara lands at the harbour.', 'mara'), ('s2', 'c1', 1, '', NULL), "
             "('s3', 'c2', 0, '', NULL)");
    }

    void exec(const std::string& sql) {
        SQLite::Database connection = open_project_database(project_id);
        connection.exec(sql);
    }

    /// Runs one turn with an answer scripted; the turn must succeed.
    void run(json::Json args, Reply reply = answer()) {
        // Old events are dropped first, so the helpers that read events see this turn only. The
        // server's list of requests is not cleared here, and counts of requests therefore add up
        // over the turns of a test.
        events.clear();
        model.script(std::move(reply));
        Outcome outcome = call("chat_send_message", args);
        // An ASSERT leaves only the function it stands in. After a failed turn the test goes on,
        // and its later checks may fail as a consequence.
        ASSERT_TRUE(outcome.ok) << outcome.answer.dump();
    }

    json::Json route() {
        auto routes = events_of("route");
        // A turn must send exactly one route event. When there is none, the failure is recorded
        // and null returned, so the empty list is not indexed.
        EXPECT_EQ(routes.size(), 1u);
        return routes.empty() ? json::Json() : routes[0]["data"];
    }
    /// The data of the first trace step with that label; null when there is none.
    json::Json step(const std::string& label) {
        // Reads the last trace event of the turn and searches its steps in order. Null also comes
        // back when no trace was sent, so a check that a step is absent does not prove that
        // tracing worked.
        auto traces = events_of("trace");
        if (traces.empty()) return nullptr;
        for (const json::Json& entry : traces.back()["data"]["steps"]) {
            if (entry["label"] == label) return entry["data"];
        }
        return nullptr;
    }
    json::Json last_answer_request() {
        // Takes the latest recorded request and relies on the answer being the last thing a turn
        // asks of the model. Router and summariser requests come before it.
        auto requests = model.requests();
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? json::Json() : json::Json::parse(requests.back().body);
    }
    // The system prompt is the first message of the request. The request is parsed afresh on each
    // call, so a prompt kept in a variable must be fetched again after another run.
    std::string system_prompt() { return last_answer_request()["messages"][0]["content"].get<std::string>(); }

    // The ids are random, so the order of the messages rests on the time stamp alone. The running
    // second is split into minutes and seconds, 75 giving 00:01:15; with fixed-width fields, text
    // order equals time order for values from 0 to 3599. The content is pasted into the SQL and
    // must not hold a single quote.
    void add_message(const std::string& role, const std::string& content, int second) {
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "2026-01-01T00:%02d:%02d.000Z", second / 60, second % 60);
        exec("INSERT INTO chat_messages (id, group_id, role, content, created_at) VALUES ('" + new_uuid() + "', '" +
             group_id + "', '" + role + "', '" + content + "', '" + stamp + "')");
    }

    // Writes a finished row straight into the store, without reading a manuscript or computing an
    // embedding. The collection is always that of book b1, so the chunks can be found only by a
    // search that covers this book.
    void add_chunk(index::VectorStore& store, const std::string& path, int chunk, const std::string& content,
                   const nlohmann::json& metadata, std::vector<float> vector = {1, 0, 0}) {
        // The collection is a literal and takes no parameter, so ?2 is already the source path.
        // The bind numbers below must follow the parameters, not the column list.
        db::Statement insert(store.connection(),
                             "INSERT INTO chunks (id, collection, source_path, chunk_index, content, metadata_json, "
                             "embedding, dimensions) VALUES (?1, 'book:b1', ?2, ?3, ?4, ?5, ?6, ?7)");
        insert.bind(1, new_uuid());
        insert.bind(2, path);
        insert.bind(3, static_cast<std::int64_t>(chunk));
        insert.bind(4, content);
        insert.bind(5, metadata.dump());
        insert.bind_blob(6, index::encode_embedding(vector));
        // The number of dimensions is taken from the vector itself and so agrees with the encoded
        // blob; the default vector gives 3.
        insert.bind(7, static_cast<std::int64_t>(vector.size()));
        insert.execute();
    }
    // Tests and turns must meet in the same directory: chunks written anywhere else would not be
    // found by the retrieval of a turn.
    std::filesystem::path vectors() const { return std::filesystem::path(working_dir()) / "vectors"; }
};

TEST_F(TurnContextTest, TheRouterRequestAndAFailedRouter) {
    write_settings();
    // An empty query list from the router is not final. The enrichment step falls back to the
    // message itself, which is why "Hello there" appears as the query further down while the title
    // "Greeting" survives.
    model.script_router(classification({{"task_type", "question"}, {"tone", "conversational"},
                                        {"retrieval_mode", "semantic"}, {"search_queries", json::Json::array()},
                                        {"write_action", false}, {"title", "Greeting"}}));
    run(turn_args("Hello there"));
    auto routed = model.requests(Kind::router);
    // The count is asserted before the first element is read, since indexing an empty list would
    // be undefined behaviour. It also shows that the router is asked once per turn.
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
    // An exact byte count guards the long prompt without repeating it here. A deliberate change of
    // its wording has to update this number along with any changed beginning or end.
    EXPECT_EQ(prompt.size(), 4815u);
    EXPECT_TRUE(prompt.starts_with("You are an intent classifier and query planner for a book-writing assistant.\n\n"));
    EXPECT_TRUE(prompt.ends_with("- \"World Building Discussion\"\n\n"));
    EXPECT_EQ(body["messages"][1]["content"], "Hello there");
    ASSERT_EQ(body["tools"].size(), 1u);
    EXPECT_EQ(body["tools"][0]["function"]["name"], "classify_intent");
    // The dump keeps the order of the array, so the required members must be listed in just this
    // order.
    EXPECT_EQ(json::dump(body["tools"][0]["function"]["parameters"]["required"]),
              R"(["task_type","tone","retrieval_mode","search_queries","write_action","title"])");
    EXPECT_EQ(route()["title"], "Greeting");
    EXPECT_FALSE(step("router_tool_call").is_null());
    EXPECT_EQ(json::dump(step("fallback_enrichment")),
              R"({"enriched_queries":["Hello there"],"enriched_refs":[],"enriched_title":"Greeting",)"
              R"("queries_from":"fallback","structural_refs_from":"fallback","title_from":"router"})");

    // Unscripted, the router answers 500: the fallback decision, completed by the rules.
    run(turn_args("Can you help me?"));
    EXPECT_EQ(json::dump(route()),
              R"({"chapters":[],"retrieval_mode":"semantic","search_queries":[],"structural_refs":[],)"
              R"("task_type":"question","title":"Can you help me?","tone":"conversational","write_action":false})");
    EXPECT_TRUE(step("router_error")["error"].get<std::string>().starts_with("API error (500)"))
        << step("router_error");
    // The fallback decision holds neither queries nor chapters, which gives retrieval nothing to
    // work with, and the reason names both.
    EXPECT_EQ(json::dump(step("retrieval_skipped")), R"({"reason":"no_queries_no_scope"})");
    for (const json::Json& event : events_of("status")) EXPECT_NE(event["data"], "Retrieving context...");

    // A short follow-up takes the last reply along.
    json::Json history = json::Json::array({json::Json{{"role", "assistant"}, {"content", "Shall I add her?"}}});
    // The history passed with the turn supplies the assistant's reply. It is placed between the
    // prompt and the new message, so the router can tell what "sure" agrees to.
    run(turn_args("sure", history));
    json::Json followed = json::Json::parse(model.requests(Kind::router).back().body);
    ASSERT_EQ(followed["messages"].size(), 3u);
    EXPECT_EQ(json::dump(followed["messages"][1]), R"({"role":"assistant","content":"Shall I add her?"})");
    EXPECT_EQ(step("router")["has_context"], true);
}

TEST_F(TurnContextTest, RulesOverTheRouterDecision) {
    write_settings();
    struct Case {
        std::string message;
        json::Json router;  // null: the router fails
        std::string checks;  // route members, as JSON
        std::string skipped;
    };
    // The first three cases have no router and show what the rules read from the message alone.
    // Chapter 14 does not exist in this project of two chapters, yet the reference is kept and
    // retrieval is not skipped. In the fourth, the closing question overrides the router's tone
    // and write flag but not its task type.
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
        if (!entry.router.is_null()) model.script_router(classification(entry.router));
        run(turn_args(entry.message));
        json::Json decision = route();
        const json::Json checks = json::Json::parse(entry.checks);
        // Only the members named in the case are compared. A missing member shows up as a mismatch
        // under its key, which is added to the failure message.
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
    // The location line is put together from the database by the ids in the arguments, and the
    // text in brackets is the scene's synopsis. Searching for heading and line as one string makes
    // sure they are adjacent.
    EXPECT_NE(prompt.find(heading +
                          "Book 1: \"Book 1\", Chapter 1: \"Arrival\", Scene 1, (Mara lands at the harbour.), POV: "
                          "Mara\nThe user is currently on the editor page.\n\nOUTLINE TOOL: "),
              std::string::npos)
        << prompt;
    EXPECT_EQ(step("editor_location")["page"], "editor");

    args["activePage"] = "workspace";
    run(args);
    EXPECT_NE(system_prompt().find("The user is currently on the workspace page.\n\nWORKSPACE OUTLINE MODE: "),
              std::string::npos);

    run(turn_args("Hello"));
    // Without a book, a scene or a page the section disappears altogether, heading included, and
    // no trace step is written for it.
    EXPECT_EQ(system_prompt().find("CURRENT EDITOR LOCATION"), std::string::npos);
    EXPECT_TRUE(step("editor_location").is_null());
    json::Json timeline = turn_args("Hello");
    timeline["activePage"] = "timeline";
    run(timeline);
    // Here the page alone is enough to bring the heading back, although there is no book or scene
    // to describe.
    EXPECT_NE(system_prompt().find(heading + "The user is currently on the timeline page.\n\nOUTLINE TOOL: "),
              std::string::npos);
}

TEST_F(TurnContextTest, EditorLocationLines) {
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b2', 'Sequel', 1)");
    // The front-matter page is left out of the numbering, and Dawn and Dusk have equal sort
    // orders, so Dusk is chapter 2 only if the tie is settled and both are counted.
    exec("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES "
         "('f1', 'b2', 'Title page', 0, 'front_matter'), ('d1', 'b2', 'Dawn', 1, 'regular'), "
         "('d2', 'b2', 'Dusk', 1, 'regular')");
    // A point of view whose character is gone (the database would otherwise clear it).
    exec("PRAGMA foreign_keys = OFF; INSERT INTO scenes (id, chapter_id, sort_order, synopsis, pov_character_id) VALUES "
         "('t1', 'f1', 0, '', NULL), ('e1', 'd2', 4, '" + std::string(80, 'x') + "', 'gone'), "
         "('e2', 'd2', 5, '" + std::string(79, 'y') + "é', NULL)");
    // Sort order 0 puts the deleted scene ahead of the two live ones. Were it counted, e1 would be
    // Scene 2 and e2 Scene 3.
    exec("INSERT INTO scenes (id, chapter_id, sort_order, deleted_at) VALUES ('gone1', 'd2', 0, '2026-01-01')");
    using Optional = std::optional<std::string>;
    struct Case {
        Optional book;
        Optional scene;
        Optional line;
    };
    // An unknown book gives no line at all, and a deleted scene is treated as if no scene had been
    // given. For e2 the synopsis has 80 characters but 81 bytes; a cut at byte 80 would halve the
    // é, so 79 bytes and the dots remain. For e1 the 80 bytes just fit.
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
        // An empty optional and an empty string differ in this comparison, so a case without a
        // value demands that no line is returned.
        EXPECT_EQ(chat_turn::describe_editor_location(connection, entry.book, entry.scene), entry.line);
    }
}

TEST_F(TurnContextTest, TheEntityIndexAndMentions) {
    settings.ollama_read_tools = true;
    write_settings();
    add_message("user", "Who is @[Character:Mara]?", 1);
    // The marker with the entity names exists only in the stored message; the history passed below
    // has the reply without it. Names listed under from_history can therefore only come from the
    // database.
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

    // Mara is now named twice, as an explicit mention and, in lower case, by the stored marker.
    // The merged list has her once, in the spelling of the explicit mention and ahead of Oskar, so
    // names are compared without regard to case.
    json::Json args = turn_args("How does @Mara feel?", history);
    args["mentions"] = json::Json::array({"Mara"});
    run(args);
    prompt = system_prompt();
    EXPECT_NE(prompt.find("## Character: Mara"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("\n\nIMPORTANT: Do NOT call read_entity for: Mara, Oskar. Their profiles are above — use "
                          "them directly."),
              std::string::npos);
    EXPECT_EQ(step("mentions_resolved")["all_resolved"], json::Json::array({"Mara", "Oskar"}));
    // The router is unscripted here as well, so the mentioned name becomes the search query in
    // place of the full message.
    EXPECT_EQ(route()["search_queries"], json::Json::array({"Mara"}));
}

TEST_F(TurnContextTest, SummarisationFoldsEachMessageOnce) {
    // With a threshold of 18 and a window of 16, the newest 16 messages stay out of the summary
    // and the older ones are candidates. Both values are changed before write_settings is called.
    settings.summarise_after = 18;
    settings.conversation_window = 16;
    write_settings();
    // Each turn's own reply is taken out again, so the stored conversation is exactly the one built here.
    auto turn = [&] {
        // The reply is deleted after each turn because it would count as another message and shift
        // every number worked out below. The lambda relies on no built message having the text
        // "Fine.".
        run(turn_args("Hello"));
        exec("DELETE FROM chat_messages WHERE content = 'Fine.'");
    };
    // Odd numbers are the user's and even ones the assistant's. The index doubles as the second of
    // the time stamp, which keeps m1 to m18 in order.
    for (int index = 1; index <= 18; ++index) {
        add_message(index % 2 ? "user" : "assistant", "m" + std::to_string(index), index);
    }
    turn();
    // Eighteen messages only reach the threshold. It has to be exceeded before the summariser is
    // called.
    EXPECT_TRUE(model.requests(Kind::summariser).empty());
    EXPECT_TRUE(step("summarisation_started").is_null());

    // The nineteenth message exceeds the threshold. The window covers m4 to m19, which leaves m1
    // to m3 for the first summary; the minimum of five new messages does not hold this first one
    // back.
    add_message("user", "m19", 19);
    exec("INSERT INTO project_memories (id, category, content) VALUES ('old', 'note', 'Mara never swims.')");
    // The reply has the three sections the parser splits apart. Its memories cover three outcomes:
    // a short one is stored whole, the 241 bytes without a full stop end up as nothing, and the
    // last, 250 bytes long, is cut after the full stop at byte 151.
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
    // The new summary is already in the system prompt of the same turn, so summarising has to
    // finish before the answer is requested.
    EXPECT_NE(system_prompt().find("\n\nCONVERSATION SUMMARY (earlier context):\nThe author discussed the harbour."),
              std::string::npos);
    {
        SQLite::Database connection = open_project_database(project_id);
        EXPECT_EQ(connection.execAndGet("SELECT COUNT(*) FROM chat_memories").getInt64(), 1);
        // The thread context is stored without the leading dash of its list item.
        EXPECT_EQ(connection.execAndGet("SELECT content FROM chat_pinned_context").getString(), "Working on chapter 1");
        SQLite::Statement memory(connection,
                                 "SELECT category, source_group_id FROM project_memories WHERE content = "
                                 "'Tom keeps the lighthouse.'");
        // A row must have been fetched before its columns can be read, hence the ASSERT. The
        // category "idea" from the reply is stored as "note", and the memory records the group it
        // came from.
        ASSERT_TRUE(memory.executeStep());
        EXPECT_EQ(memory.getColumn(0).getString(), "note");
        EXPECT_EQ(memory.getColumn(1).getString(), group_id);
        // Long memories are cut within 200 bytes after their last full stop; one cut to nothing is never stored.
        EXPECT_EQ(connection.execAndGet("SELECT COUNT(*) FROM project_memories").getInt64(), 3);
        // Together with the old memory and the one about Tom, this shortened one makes the total
        // of three.
        EXPECT_EQ(connection.execAndGet("SELECT COUNT(*) FROM project_memories WHERE content = '" +
                                        std::string(150, 'a') + ".'")
                      .getInt64(),
                  1);
    }

    // Four messages later only m4 … m7 are outside the window and new: fewer than five, no call.
    for (int index = 20; index <= 23; ++index) add_message(index % 2 ? "user" : "assistant", "m" + std::to_string(index), index);
    // There are 23 messages now, so 7 lie outside the window of 16, and 3 of those are already in
    // the summary.
    turn();
    EXPECT_EQ(model.requests(Kind::summariser).size(), 1u);
    // A turn that makes no summariser call still gets the stored summary in its prompt.
    EXPECT_NE(system_prompt().find("CONVERSATION SUMMARY (earlier context):\nThe author discussed the harbour."),
              std::string::npos);

    // With a fifth they are folded in, although all of them are older than the summary.
    add_message("assistant", "m24", 24);
    // This reply has none of the section headings, and its whole text is then taken as the
    // summary, as the last check of this test shows.
    model.script_summariser({200, {json::dump(json::Json{{"model", "summariser"},
                                                         {"message", {{"role", "assistant"}, {"content", "Later."}}},
                                                         {"done", true}})}});
    turn();
    summarised = model.requests(Kind::summariser);
    // The count includes the first call, so the new request is the one at index 1.
    ASSERT_EQ(summarised.size(), 2u);
    std::string user_text = json::Json::parse(summarised[1].body)["messages"][1]["content"].get<std::string>();
    EXPECT_NE(user_text.find("PREVIOUS SUMMARY:\nThe author discussed the harbour.\n\n"), std::string::npos) << user_text;
    // Of the 24 messages 8 lie outside the window. The first three are represented by the previous
    // summary and are not sent again, so the list starts at m4 and ends at m8.
    EXPECT_TRUE(user_text.ends_with("NEW MESSAGES TO INCORPORATE:\nAssistant: m4\n\nAuthor: m5\n\nAssistant: m6\n\n"
                                    "Author: m7\n\nAssistant: m8"))
        << user_text;
    EXPECT_EQ(step("summarisation_started")["incremental"], true);

    // A summariser that fails leaves the stored summary in place.
    add_message("user", "m25", 25);
    for (int index = 26; index <= 30; ++index) add_message(index % 2 ? "user" : "assistant", "m" + std::to_string(index), index);
    // With 30 messages, 14 lie outside the window and 8 are folded in, leaving 6, which is enough
    // for a call. No summariser reply is scripted, so this call fails, but run still demands that
    // the turn succeeds.
    turn();
    EXPECT_TRUE(step("summarisation_error")["error"].get<std::string>().starts_with("Summarisation failed: "));
    EXPECT_NE(system_prompt().find("CONVERSATION SUMMARY (earlier context):\nLater."), std::string::npos);
}

// "Chapter 1" is the first chapter after the book's front-matter page, as the tools and the editor count.
TEST_F(TurnContextTest, ChapterOneIsTheFirstChapterAfterTheFrontMatter) {
    write_settings();
    // The shift frees the lowest place for the front-matter page. Arrival moves from 0 to 1, so
    // its sort order happens to equal its chapter number, whereas counting every row from the
    // front would make it the second.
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
        // Each of the three chapters gets one chunk with its own wording, so the checks can tell
        // which chapters reached the prompt.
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
        // Writing order is the reverse of reading order within c1. The sort has to use the scene's
        // order first and the chunk number second; the chunk number alone would leave the two
        // chunks numbered 0 undecided.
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
    // The chain of comparisons covers missing passages too: npos is greater than any position, so
    // it can only hide in the last place, where it is tested separately.
    EXPECT_TRUE(first < second && second < third && third != std::string::npos) << user;
    EXPECT_EQ(user.find("The storm."), std::string::npos);
    EXPECT_TRUE(user.ends_with("\n\n---\n[END OF REFERENCE MATERIAL]\n\nWhat happens in chapter one?")) << user;
    EXPECT_EQ(events_of("status")[1]["data"], "Retrieving context...");

    {
        index::VectorStore store = index::open_vector_store(vectors());
        // With this row gone, no chunk has the id c2. The stale row still carries the name Storm,
        // and it alone answers the next turn, so both the miss and the name match appear in the
        // trace.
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
    // The filler words of the message are dropped and one search word remains.
    EXPECT_EQ(json::dump(step("retrieval_queries")), R"({"queries":["harbour"],"source":"router"})");
    EXPECT_FALSE(step("retriever_result").is_null());
}

TEST_F(TurnContextTest, TheManuscriptSearchTool) {
    // The tool is reached through the dev_run_tool command, which has to be in the registry before
    // the first call.
    tools::register_tool_dev_commands(registry);
    write_settings();
    // A tool that fails is still a successful command: the failure is reported inside the answer
    // as success false. The lambda returns a value, so it uses EXPECT, since ASSERT works only in
    // functions returning void.
    auto run_tool = [&](json::Json arguments) {
        json::Json args = {{"projectId", project_id}, {"toolName", "search_manuscript"}, {"arguments", arguments}};
        Outcome outcome = call("dev_run_tool", args);
        EXPECT_TRUE(outcome.ok) << outcome.answer.dump();
        return outcome.answer;
    };
    // A query of the wrong type gets the same message as a missing one, and so does an empty
    // string.
    json::Json missing = run_tool({{"query", 5}});
    EXPECT_EQ(missing["success"], false);
    EXPECT_EQ(missing["message"], "Missing required field: query");
    EXPECT_EQ(run_tool({{"query", ""}})["message"], "Missing required field: query");
    // Nothing has been added to the index yet. Finding no passage counts as success, unlike a bad
    // query.
    json::Json empty = run_tool({{"query", "harbour"}});
    EXPECT_EQ(empty["success"], true);
    EXPECT_EQ(empty["message"], "No relevant passages found.");
    {
        index::VectorStore store = index::open_vector_store(vectors());
        // Ten passages are stored, more than the tool returns. Their vectors differ in the second
        // component, and the metadata is an empty object, so the search must cope with chunks that
        // name no chapter or scene.
        for (int index = 0; index < 10; ++index) {
            add_chunk(store, "manuscripts/s" + std::to_string(index) + ".html", 0, "Passage " + std::to_string(index),
                      nlohmann::json::object(), {1, static_cast<float>(index), 0});
        }
    }
    json::Json found = run_tool({{"query", "harbour"}});
    EXPECT_EQ(found["success"], true);
    std::string text = found["message"].get<std::string>();
    // The count starts at 1 because separators stand between passages: seven of them divide eight.
    // Text without a separator would also count as one passage.
    std::size_t passages = 1;
    for (std::size_t at = text.find("\n\n---\n\n"); at != std::string::npos; at = text.find("\n\n---\n\n", at + 1)) {
        ++passages;
    }
    EXPECT_EQ(passages, 8u) << text;
    // A direct call can pass a null store, and this gives its own message, different from that of
    // an empty index. The query is valid, so the check for a missing query does not answer first.
    EXPECT_EQ(chat_turn::search_manuscript(JsonValue{{"query", "x"}}, std::nullopt, index::BuiltInEmbedder{}, "", nullptr)
                  .message,
              "No vector index available. Index the project first.");
}

}  // namespace
}  // namespace pagora
