/*
 * Checks how reorder_scene moves scenes within a chapter and between chapters, which requests it
 * refuses, and that a failure halfway leaves the order alone. Most calls go through the fixture's
 * tool(); the last test calls the executor directly with its own context. Expected orders are
 * written with the ids in scenes, which keep their first positions, so an expectation shows where
 * each original scene ended up.
 */
#include <gtest/gtest.h>

#include "support/command_calls.h"
#include "tools/write_tool_executor.h"
#include "workspace/manuscript_fixture.h"
#include "tools/scene_structure_tools_fixture.h"

using pagora::providers::ProviderToolCall;

namespace pagora::workspace::testing {
namespace {

using json::Json;

TEST_F(StructureTools, ReorderWithinTheChapter) {
    // A position past the end puts the scene last: s1 s2 s3 becomes s2 s3 s1. The message still
    // repeats the 99 that was asked for.
    Json result = tool("reorder_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"target_position", 99}});
    EXPECT_EQ(result["message"], "Moved scene 1 to position 99 in 'Arrival'");
    EXPECT_EQ(result["entity_type"], "scene");
    EXPECT_EQ(result["entity_id"], scenes[0]);
    EXPECT_EQ(ids_of(arrival), (std::vector<std::string>{scenes[1], scenes[2], scenes[0]}));

    // The same name in other capitals stays within the chapter.
    result = tool("reorder_scene", {{"chapter_name", "Arrival"}, {"scene_number", 3}, {"target_position", 1},
                                    {"target_chapter_name", "arrival"}});
    // The scene sent to the end above is now number 3, so moving it to position 1 restores the
    // starting order.
    EXPECT_EQ(result["message"], "Moved scene 3 to position 1 in 'Arrival'");
    EXPECT_EQ(ids_of(arrival), scenes);
}

TEST_F(StructureTools, ReorderIntoAnotherChapter) {
    // The Garden's only scene may not leave, even though the target chapter exists.
    EXPECT_EQ(tool("reorder_scene", {{"chapter_name", "The Garden"}, {"scene_number", 1}, {"target_position", 1},
                                     {"target_chapter_name", "Arrival"}})["message"],
              "Cannot move the last scene out of a chapter");

    // Another name for the same chapter takes the cross-chapter branch.
    Json result = tool("reorder_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"target_position", 2},
                                         {"target_chapter_name", "Chapter 1"}});
    // The message names the chapter found, not the "Chapter 1" that was passed. Arrival counts as
    // chapter 1 although Book Pages sorts before it. Taking out s1 leaves s2 s3, and putting it
    // back at position 2 gives s2 s1 s3.
    EXPECT_EQ(result["message"], "Moved scene 1 from 'Arrival' to position 2 in 'Arrival'");
    EXPECT_EQ(ids_of(arrival), (std::vector<std::string>{scenes[1], scenes[0], scenes[2]}));

    // "1" is again Arrival, and after the move above its scene 2 is s1. "garden" is enough to find
    // The Garden.
    result = tool("reorder_scene", {{"chapter_name", "1"}, {"scene_number", 2}, {"target_position", 1},
                                    {"target_chapter_name", "garden"}});
    EXPECT_EQ(result["message"], "Moved scene 2 from 'Arrival' to position 1 in 'The Garden'");
    EXPECT_EQ(ids_of(garden).front(), scenes[0]);
    EXPECT_EQ(ids_of(arrival).size(), 2u);

    struct Case {
        Json arguments;
        std::string message;
    };
    // These rely on the moves above. The Garden now has two scenes, so its scene 2 exists and the
    // unknown target is what stops the first case. Arrival is down to two, the count the third
    // message gives. A target_position of 0 is treated as not given.
    const Case failures[] = {
        {{{"chapter_name", "The Garden"}, {"scene_number", 2}, {"target_position", 1}, {"target_chapter_name", "Nowhere"}},
         "Target chapter 'Nowhere' not found"},
        {{{"chapter_name", "Nowhere"}, {"scene_number", 1}, {"target_position", 1}}, "Chapter 'Nowhere' not found"},
        {{{"chapter_name", "Arrival"}, {"scene_number", 5}, {"target_position", 1}}, "Scene 5 not found in 'Arrival' (has 2 scenes)"},
        {{{"chapter_name", "Arrival"}, {"scene_number", 1}, {"target_position", 0}},
         "Missing required fields: chapter_name, scene_number, target_position"},
    };
    for (const Case& test : failures) {
        result = tool("reorder_scene", test.arguments);
        EXPECT_FALSE(result["success"].get<bool>());
        EXPECT_EQ(result["message"], test.message) << test.arguments.dump();
    }
}

// Moving scene 3 to the front asks for the order s3 s1 s2. The trigger refuses the update of s1,
// by which time s3 has already been renumbered, so only undoing that first write can restore the
// chapter.
TEST_F(StructureTools, AReorderThatFailsPartWayKeepsTheOldOrder) {
    // The second renumbered scene refuses its update.
    db->exec("CREATE TRIGGER refuse BEFORE UPDATE OF sort_order ON scenes WHEN NEW.id = '" + scenes[0] +
             "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The executor is called directly here, so the context has to carry the selected book that
    // tool() would otherwise send.
    tools::ToolContext context{book, std::nullopt, root};
    tools::ToolResult result = tools::execute_write_tool(
        *db, ProviderToolCall{"c", "reorder_scene", {{"chapter_name", "Arrival"}, {"scene_number", 3}, {"target_position", 1}}},
        context);
    EXPECT_FALSE(result.success);
    // The trigger's own text has to reach the message, which shows that the failure came from the
    // planned update and not from an earlier check.
    EXPECT_NE(result.message.find("refused"), std::string::npos) << result.message;
    EXPECT_EQ(ids_of(arrival), scenes);
    // Checking the numbers as well catches a partial write: with s3 already at 0 and the others
    // untouched, this would read 0,0,1.
    EXPECT_EQ(value("SELECT group_concat(sort_order) FROM (SELECT sort_order FROM scenes WHERE chapter_id = '" + arrival +
                    "' ORDER BY sort_order)"),
              "0,1,2");
}

}  // namespace
}  // namespace pagora::workspace::testing
