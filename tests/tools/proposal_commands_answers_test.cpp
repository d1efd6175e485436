/*
 * Checks how tool names are ranked and how the two proposal commands answer names they don't know.
 * An unknown tool is an ordinary result with success false and null entity fields, and in a batch
 * each such proposal keeps its own place in the answer.
 */
#include "json/record_fwd.h"
#include "tools/proposal_commands.h"
#include "tools/proposal_commands_fixture.h"

using pagora::db::new_uuid;

namespace pagora::testing {
namespace {

using json::Json;

TEST(ToolPriority, OrdersByKind) {
    // Names match by exact letter case: "Create_Character" falls to 10, the rank that the empty
    // name gets, while "create_character" is 0.
    const std::pair<const char*, int> cases[] = {
        {"create_character", 0}, {"update_item", 1},      {"delete_relationship", 2}, {"update_timeline_event", 3},
        {"add_knowledge_entry", 4}, {"create_book", 5},   {"create_chapter", 6},      {"reorder_scene", 7},
        {"link_entities_to_scene", 8}, {"insert_into_scene", 9}, {"create_world_entry", 10},
        {"manage_memories", 10}, {"Create_Character", 10}, {"", 10},
    };
    for (const auto& [name, priority] : cases) EXPECT_EQ(tools::tool_priority(name), priority) << name;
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
    EXPECT_EQ(ok("execute_batch", {{"proposals", Json::array()}, {"bookId", nullptr}, {"sceneId", nullptr}}),
              Json::array());
    Json batch = ok("execute_batch", {{"proposals", Json::array({{{"tool_name", "nope"}}, {{"tool_name", 7}}})},
                                      {"bookId", "b"}, {"sceneId", nullptr}});
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0]["message"], "Unknown tool: nope");
    // A tool_name of 7 is not a string and is answered like an empty name, with no space left
    // after the colon.
    EXPECT_EQ(batch[1]["message"], "Unknown tool:");
    // Without Json::array the braces build proposals as a single object, not a list.
    EXPECT_FALSE(call("execute_batch", {{"proposals", {{"tool_name", "nope"}}}, {"bookId", nullptr}, {"sceneId", nullptr}}).ok);
}

}  // namespace
}  // namespace pagora::testing
