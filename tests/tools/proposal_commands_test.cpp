/*
 * Covers the proposal commands from ranking to notification: the rank of a tool name, the order
 * and rollback of a batch, the answers for unknown tools, and the event that tells what changed.
 * The batch test calls execute_batch directly with its own runner, while the other fixture tests
 * go through the registered commands and so through the real tools. The change listener is shared
 * state outside the fixture, so the test that sets it also clears it.
 */
#include "chat/chat_fixture.h"
#include "json/record_fwd.h"
#include "tools/project_changes.h"
#include "tools/proposal_commands.h"

using pagora::db::new_uuid;
using pagora::providers::JsonValue;
using pagora::providers::ProviderToolCall;

namespace pagora::testing {
namespace {

using json::Json;

// The commands are registered after the chat setup, once for each test.
class Proposals : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        tools::register_proposal_commands(registry);
    }
};

TEST(ToolPriority, OrdersByKind) {
    // Lower numbers run earlier in a batch. Ranks 0 to 9 are tied to particular names, and the
    // names in the last group, including one that differs just in letter case, all get 10.
    const std::pair<const char*, int> cases[] = {
        {"create_character", 0}, {"update_item", 1},      {"delete_relationship", 2}, {"update_timeline_event", 3},
        {"add_knowledge_entry", 4}, {"create_book", 5},   {"create_chapter", 6},      {"reorder_scene", 7},
        {"link_entities_to_scene", 8}, {"insert_into_scene", 9}, {"create_world_entry", 10},
        {"manage_memories", 10}, {"Create_Character", 10}, {"", 10},
    };
    for (const auto& [name, priority] : cases) EXPECT_EQ(tools::tool_priority(name), priority) << name;
}

TEST_F(Proposals, BatchRunsByPriorityAndAnswersInRequestOrder) {
    std::vector<std::string> ran;
    // Stands in for the real tools. It captures ran by reference, and its checks on id and context
    // are made for every call in the batch.
    tools::WriteToolRunner recorder = [&](SQLite::Database& connection, const ProviderToolCall& call,
                                          const tools::ToolContext& context) {
        ran.push_back(call.name);
        EXPECT_EQ(call.id.size(), 36u);
        EXPECT_EQ(context.book_id, std::optional<std::string>("b1"));
        if (call.name == "create_chapter") {
            // Writes, then fails: its savepoint must take the write back.
            connection.exec("INSERT INTO chat_groups (id, name) VALUES ('half', 'half done')");
            // The failure is reported by value and not thrown; success false is what makes the
            // batch undo the insert above.
            return tools::ToolResult{call.name, false, "chapter refused", {}, {}, {}, {}};
        }
        // chat_groups serves here just as a table to write to. This row must outlive the chapter's
        // rollback, which came before it.
        if (call.name == "create_scene") {
            connection.exec("INSERT INTO chat_groups (id, name) VALUES ('kept', 'scene')");
        }
        // The message echoes argument n, which ties each result to its proposal. The is_object
        // test is needed because value() throws on anything else, and one proposal has no
        // arguments.
        return tools::ToolResult{call.name, true, "ok " + (call.arguments.is_object() ? call.arguments.value("n", std::string()) : std::string()),
                                 std::string("scene"), std::string("id-" + call.name), std::nullopt,
                                 JsonValue{{"conflict", false}}};
    };
    // Each n is the proposal's place in the request, counted from 1. The second has no tool_name
    // and the fifth no arguments, and neither may stop the batch.
    Json proposals = Json::array({
        {{"tool_name", "write_scene"}, {"arguments", {{"n", "1"}}}},
        {{"arguments", {{"n", "2"}}}},
        {{"tool_name", "create_scene"}, {"arguments", {{"n", "3"}}}},
        {{"tool_name", "create_chapter"}, {"arguments", {{"n", "4"}}}},
        {{"tool_name", "update_scene_synopsis"}},
    });
    SQLite::Database connection = open_db();
    tools::ToolContext context{std::string("b1"), std::nullopt, std::nullopt};
    Json results = tools::execute_batch(connection, proposals, context, recorder);
    // Run order differs from request order: create_chapter, fourth in the request, runs first, and
    // write_scene, first in the request, runs fourth.
    EXPECT_EQ(ran, (std::vector<std::string>{"create_chapter", "create_scene", "update_scene_synopsis", "write_scene", ""}));
    ASSERT_EQ(results.size(), 5u);
    // Comparing the dumped text checks that absent values appear as null keys instead of being
    // dropped, as with entity_name here.
    EXPECT_EQ(results[0].dump(), Json({{"tool_name", "write_scene"},
                                       {"success", true},
                                       {"message", "ok 1"},
                                       {"entity_type", "scene"},
                                       {"entity_id", "id-write_scene"},
                                       {"entity_name", nullptr},
                                       {"data", {{"conflict", false}}}})
                                     .dump());
    // Results are put back in request order, so index 3 holds the refusal although that call ran
    // first.
    const char* messages[] = {"ok 1", "ok 2", "ok 3", "chapter refused", "ok "};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(results[i]["message"], messages[i]);
    // One savepoint per call: the refused call's row is gone and the later call's row is stored.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_groups WHERE id = 'half'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_groups WHERE id = 'kept'"), 1);
}

TEST_F(Proposals, CommandsAnswerUnknownToolsAsResults) {
    Json one = ok("execute_tool_call", {{"toolName", "summon_dragon"}, {"arguments", {{"x", 1}}},
                                        {"bookId", nullptr}, {"sceneId", new_uuid()}});
    EXPECT_EQ(one.dump(), Json({{"tool_name", "summon_dragon"},
                                {"success", false},
                                {"message", "Unknown tool: summon_dragon"},
                                {"entity_type", nullptr},
                                {"entity_id", nullptr},
                                {"entity_name", nullptr},
                                {"data", nullptr}})
                              .dump());
    // An empty batch answers with an empty array, not null.
    EXPECT_EQ(ok("execute_batch", {{"proposals", Json::array()}, {"bookId", nullptr}, {"sceneId", nullptr}}),
              Json::array());
    Json batch = ok("execute_batch", {{"proposals", Json::array({{{"tool_name", "nope"}}, {{"tool_name", 7}}})},
                                      {"bookId", "b"}, {"sceneId", nullptr}});
    // Both bad proposals get a result, so positions still line up with the request. The numeric
    // name 7 is treated as empty, and its message ends at the colon.
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0]["message"], "Unknown tool: nope");
    EXPECT_EQ(batch[1]["message"], "Unknown tool:");
    EXPECT_FALSE(call("execute_batch", {{"proposals", {{"tool_name", "nope"}}}, {"bookId", nullptr}, {"sceneId", nullptr}}).ok);
}

TEST_F(Proposals, AcceptedProposalsTellOnceWhatChanged) {
    struct Case {
        const char* name;
        const char* command;
        Json arguments;
        std::vector<std::string> told;  // one event's "changed", or none
    };
    // Creating a character without a name is refused, and so is an item without one. In the mixed
    // batch that refusal doesn't hold back the event for the calls that worked, and "items" is
    // missing from its list.
    const Case cases[] = {
        {"one accepted", "execute_tool_call",
         {{"toolName", "create_character"}, {"arguments", {{"name", "Tobias Vell"}}}}, {"characters"}},
        {"one refused", "execute_tool_call", {{"toolName", "create_character"}, {"arguments", Json::object()}}, {}},
        {"a read", "execute_tool_call", {{"toolName", "list_entities"}, {"arguments", {{"entity_type", "item"}}}}, {}},
        {"a batch", "execute_batch",
         {{"proposals",
           {{{"tool_name", "create_location"}, {"arguments", {{"name", "Quay"}}}},
            {{"tool_name", "create_item"}, {"arguments", Json::object()}},
            {{"tool_name", "create_book"}, {"arguments", {{"title", "Two"}}}},
            {{"tool_name", "create_location"}, {"arguments", {{"name", "Lighthouse"}}}}}}},
         {"books", "chapters", "scenes", "locations"}},
        {"a batch that changed nothing", "execute_batch",
         {{"proposals", {{{"tool_name", "create_item"}, {"arguments", Json::object()}}}}}, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<json::Json> told;
        tools::set_project_change_listener([&](const json::Json& payload) { told.push_back(payload); });
        Json arguments = row.arguments;
        arguments["bookId"] = nullptr;
        arguments["sceneId"] = nullptr;
        ok(row.command, arguments);
        // Cleared before any check, because ASSERT_EQ can leave the test early and the lambda
        // refers to the local told.
        tools::set_project_change_listener(nullptr);
        if (row.told.empty()) {
            EXPECT_TRUE(told.empty());
            continue;
        }
        // The batch with three successful calls must still send a single event, with the kinds
        // merged and repeats removed.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0]["project_id"], project_id);
        EXPECT_EQ(told[0]["changed"].get<std::vector<std::string>>(), row.told);
    }
}

}  // namespace
}  // namespace pagora::testing
