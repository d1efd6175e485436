/*
 * Runs execute_batch with a recording runner in place of the real tools, so that order, arguments
 * and database effects can be seen apart from them. The runner notes each name as it is called,
 * and the results are then compared by position with the proposals. Two inserts into chat_groups
 * show which calls keep their writes.
 */
#include "chat/chat_fixture.h"
#include "json/record_fwd.h"
#include "tools/proposal_commands.h"
#include "tools/proposal_commands_fixture.h"

using pagora::providers::JsonValue;
using pagora::providers::ProviderToolCall;

namespace pagora::testing {
namespace {

using json::Json;

TEST_F(Proposals, BatchRunsByPriorityAndAnswersInRequestOrder) {
    std::vector<std::string> ran;
    tools::WriteToolRunner recorder = [&](SQLite::Database& connection, const ProviderToolCall& call,
                                          const tools::ToolContext& context) {
        ran.push_back(call.name);
        // The proposals carry no id, so the batch supplies one; 36 is the length of a UUID written
        // with hyphens.
        EXPECT_EQ(call.id.size(), 36u);
        EXPECT_EQ(context.book_id, std::optional<std::string>("b1"));
        if (call.name == "create_chapter") {
            // Writes, then fails: its savepoint must take the write back.
            connection.exec("INSERT INTO chat_groups (id, name) VALUES ('half', 'half done')");
            return tools::ToolResult{call.name, false, "chapter refused", {}, {}, {}, {}};
        }
        // Runs after the refused chapter, so its surviving row shows that a failure neither stops
        // the batch nor undoes other calls.
        if (call.name == "create_scene") {
            connection.exec("INSERT INTO chat_groups (id, name) VALUES ('kept', 'scene')");
        }
        return tools::ToolResult{call.name, true, "ok " + (call.arguments.is_object() ? call.arguments.value("n", std::string()) : std::string()),
                                 std::string("scene"), std::string("id-" + call.name), std::nullopt,
                                 JsonValue{{"conflict", false}}};
    };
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
    // The proposal without a tool_name still reaches the runner, as an empty name, and goes last
    // although it was second in the request.
    EXPECT_EQ(ran, (std::vector<std::string>{"create_chapter", "create_scene", "update_scene_synopsis", "write_scene", ""}));
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].dump(), Json({{"tool_name", "write_scene"},
                                       {"success", true},
                                       {"message", "ok 1"},
                                       {"entity_type", "scene"},
                                       {"entity_id", "id-write_scene"},
                                       {"entity_name", nullptr},
                                       {"data", {{"conflict", false}}}})
                                     .dump());
    // Indexed by request: the chapter ran first but is answered at index 3, and the last proposal
    // has no arguments, so nothing follows "ok ".
    const char* messages[] = {"ok 1", "ok 2", "ok 3", "chapter refused", "ok "};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(results[i]["message"], messages[i]);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_groups WHERE id = 'half'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_groups WHERE id = 'kept'"), 1);
}

}  // namespace
}  // namespace pagora::testing
