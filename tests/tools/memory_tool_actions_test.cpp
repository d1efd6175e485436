/*
 * Sends one manage_memories call with a whole list of actions against four stored memories, then
 * checks one answer line for each action and the rows left at the end. The actions share one
 * table, so a case builds on what the earlier ones changed, and reordering them can alter both the
 * lines and the final rows. A second test covers a value that is not a list, and an empty list.
 */
#include "tools/write_tools_fixture.h"
#include "tools/memory_tool_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

TEST_F(MemoryTool, EachActionReportsOneLine) {
    // The minutes decide which row is newest when several match: "magic system" fits minutes 2 and
    // 3, so the later delete takes "costs blood" and leaves "no resurrection".
    remember("shy", "mara is left-handed and shy", 1);
    remember("magic1", "The magic system has no resurrection", 2);
    remember("magic2", "The magic system costs blood", 3);
    remember("hands", "Tom writes left-handed", 4, "definition");
    struct Case {
        JsonValue action;
        std::string line;
    };
    const Case cases[] = {
        {{{"action", "Add"}, {"content", "x y z"}}, "Unknown action: Add"},
        {{{"action", "add"}}, "Skipped add — empty content"},
        {{{"action", "update"}, {"match_text", "shy"}, {"content", "   "}}, "Skipped update — empty content"},
        {{{"content", "words"}}, "Unknown action:"},
        {"not an object", "Skipped  — empty content"},
        // Deleting with nothing to find names no memory and deletes none.
        {{{"action", "delete"}}, "Skipped delete — empty content"},
        {{{"action", "delete"}, {"content", " "}, {"match_text", ""}}, "Skipped delete — empty content"},
        {{{"action", "add"}, {"content", " Mara is left-handed "}}, "Updated existing similar memory instead of adding duplicate"},
        {{{"action", "update"}, {"match_text", "left-handed"}, {"content", "Tom is ambidextrous"}},
         "Updated: Tom is ambidextrous"},
        {{{"action", "delete"}, {"content", "magic system"}}, "Deleted memory matching: magic system"},
        {{{"action", "delete"}, {"match_text", "dragons"}, {"content", "magic system"}}, "No matching memory found for: dragons"},
        {{{"action", "update"}, {"content", "Winter lasts nine years"}, {"category", "constraint"}},
         "No match found to update — added as new: Winter lasts nine years"},
        {{{"action", "add"}, {"content", "An idea of sorts"}, {"category", "idea"}}, "Failed to add: "},
        {{{"action", "add"}, {"content", "An empty category"}, {"category", ""}}, "Failed to add: "},
    };
    JsonValue actions = JsonValue::array();
    for (const Case& entry : cases) actions.push_back(entry.action);
    tools::ToolResult result = manage(actions);
    EXPECT_TRUE(result.success);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = result.message.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(result.message.substr(start, end - start));
    }
    // The message does not end in a newline, so the loop leaves its last line for this call.
    lines.push_back(result.message.substr(start));
    // A wrong count has to stop the test here, because the loop below uses one index for both
    // lines and cases.
    ASSERT_EQ(lines.size(), std::size(cases)) << result.message;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // Prefixes are compared because a failed add continues with the database's own error text.
        EXPECT_TRUE(lines[index].starts_with(cases[index].line)) << lines[index];
    }
    EXPECT_NE(lines[12].find("CHECK constraint failed"), std::string::npos) << lines[12];
    // The newest memory with "left-handed" was reworded, and without a category it became a note.
    EXPECT_EQ(memories(), "note:Mara is left-handed / decision:The magic system has no resurrection / "
                          "note:Tom is ambidextrous / constraint:Winter lasts nine years");
}

TEST_F(MemoryTool, ActionsMustBeAList) {
    // The inner braces hold key and value pairs, so the field is a single object; it is refused
    // with the message for a missing field.
    EXPECT_EQ(run("manage_memories", {{"actions", {{"action", "add"}, {"content", "x"}}}}).message,
              "Missing required field: actions");
    tools::ToolResult empty = manage(JsonValue::array());
    EXPECT_TRUE(empty.success);
    EXPECT_EQ(empty.message, "");
}

}  // namespace
}  // namespace pagora::testing
