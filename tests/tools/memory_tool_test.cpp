/*
 * Checks the memory tool at three levels: the text cutter on its own, manage_memories called
 * through run, and the same tool called through call_program with a JSON answer. Starting rows are
 * inserted with fixed times, the tool then changes them, and SQL queries read the result, so both
 * the reply and the table are verified. Actions of one call see the changes made by those before
 * them, which the limit and the one-line-per-action tests depend on.
 */
#include <fmt/format.h>

#include "tools/memory_tool.h"
#include "tools/write_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

using Json = json::Json;

// The helpers write and read the table with plain SQL, so neither the starting state nor the final
// check relies on the tool being tested.
class MemoryTool : public WriteToolsTest {
protected:
    /// A memory written at minute `minute` of one day, so "newest" is fixed.
    void remember(const std::string& id, const std::string& content, int minute, const std::string& category = "decision") {
        // Two-digit minutes make text order equal time order; unpadded, minute 10 would sort
        // before minute 9.
        exec(fmt::format("INSERT INTO project_memories (id, category, content, created_at) VALUES "
                         "('{}', '{}', '{}', '2020-01-01T00:{:02}:00.000Z')",
                         id, category, content, minute));
    }

    tools::ToolResult manage(const JsonValue& actions) { return run("manage_memories", {{"actions", actions}}); }

    std::string memories() {
        // group_concat yields NULL when there are no rows, and COALESCE turns that into an empty
        // string. Sorting by content as well gives rows with equal times a fixed order.
        return value("SELECT COALESCE(group_concat(category || ':' || content, ' / '), '') FROM "
                     "(SELECT * FROM project_memories ORDER BY created_at, content)");
    }
};

// Lengths are counted in bytes, not characters. In UTF-8 "é" takes two bytes, so after 199 letters
// it would end at byte 201 and is left out whole; "€" takes three and is dropped after 198 letters
// for the same reason.
TEST(CutMemoryText, CutsAtASentenceOrBeforeASemicolon) {
    auto fill = [](std::size_t size) { return std::string(size, 'a'); };
    struct Case {
        std::string content;
        std::string kept;
    };
    // In the fourth row a semicolon follows 100 letters and a period ends at byte 142; the cut
    // goes to the period and keeps the earlier semicolon. A semicolon at the very start leaves an
    // empty text, so a caller can get nothing back from a text that was not empty.
    const Case cases[] = {
        {fill(200), fill(200)},
        {fill(119) + ". " + fill(129), fill(119) + "."},
        {fill(149) + ";" + fill(100), fill(149)},
        {fill(100) + ";" + fill(40) + ". " + fill(107), fill(100) + ";" + fill(40) + "."},
        {fill(250), fill(200)},
        {fill(199) + "é" + fill(49), fill(199)},
        {fill(198) + "€" + fill(49), fill(198)},
        {";" + fill(249), ""},
        {fill(199) + ". " + fill(49), fill(199) + "."},
    };
    for (const auto& [content, kept] : cases) EXPECT_EQ(tools::cut_memory_text(content), kept) << content.size();
}

TEST_F(MemoryTool, TheLimitHoldsAcrossTheActionsOfOneCall) {
    // Nineteen rows leave exactly one free place. Their texts must not contain one another, or a
    // similarity match could pick a different row than the one named.
    for (int index = 0; index < 19; ++index) remember(fmt::format("m{}", index), fmt::format("rule zz{}a zz{}b", index, index), index);
    // The limit has to count the row added a moment earlier by the same call: the first add makes
    // 20, so the second is refused. The call as a whole still succeeds, and refusals show up only
    // in the message.
    tools::ToolResult result = manage({{{"action", "add"}, {"content", "Mara is left-handed"}},
                                       {{"action", "add"}, {"content", "The harbour floods every spring"}}});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, "Added: Mara is left-handed\nMemory limit reached (20/20)");
    EXPECT_EQ(value("SELECT category FROM project_memories WHERE content = 'Mara is left-handed'"), "note");
    EXPECT_FALSE(result.entity_type || result.entity_id || result.entity_name || result.data);
    // At the limit, a text that contains a memory's text still rewords that memory.
    EXPECT_EQ(manage({{{"action", "add"}, {"content", "Truly, rule zz3a zz3b holds"}, {"category", "constraint"}}}).message,
              "Updated existing similar memory instead of adding duplicate");
    // The row keeps its id while text and category are replaced, which is why rewording works when
    // no place is free.
    EXPECT_EQ(value("SELECT category || ':' || content FROM project_memories WHERE id = 'm3'"),
              "constraint:Truly, rule zz3a zz3b holds");
    EXPECT_EQ(manage({{{"action", "update"}, {"match_text", "nothing like it"}, {"content", "fresh"}}}).message,
              "No match found to update and memory limit reached");
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_memories"), 20);
}

TEST_F(MemoryTool, EachActionReportsOneLine) {
    // Two rows contain "left-handed", at minutes 1 and 4, and two contain "magic system", at
    // minutes 2 and 3, so the cases can show that the newest match is the one changed or deleted.
    remember("shy", "mara is left-handed and shy", 1);
    remember("magic1", "The magic system has no resurrection", 2);
    remember("magic2", "The magic system costs blood", 3);
    remember("hands", "Tom writes left-handed", 4, "definition");
    struct Case {
        JsonValue action;
        std::string line;
    };
    // The order matters. The padded "Mara is left-handed" is trimmed and found inside the "shy"
    // row despite the capital letter, so that row is reworded first. The next update then still
    // picks the "Tom" row, as it is newer. When match_text is given, content is not used for the
    // search: "dragons" finds nothing although "magic system" would.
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
    lines.push_back(result.message.substr(start));
    ASSERT_EQ(lines.size(), std::size(cases)) << result.message;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        EXPECT_TRUE(lines[index].starts_with(cases[index].line)) << lines[index];
    }
    // Position 12 is the "idea" category, which the table itself rejects; the actions around it
    // still take effect.
    EXPECT_NE(lines[12].find("CHECK constraint failed"), std::string::npos) << lines[12];
    // The newest memory with "left-handed" was reworded, and without a category it became a note.
    EXPECT_EQ(memories(), "note:Mara is left-handed / decision:The magic system has no resurrection / "
                          "note:Tom is ambidextrous / constraint:Winter lasts nine years");
}

TEST_F(MemoryTool, ActionsMustBeAList) {
    EXPECT_EQ(run("manage_memories", {{"actions", {{"action", "add"}, {"content", "x"}}}}).message,
              "Missing required field: actions");
    // An empty list is valid input: it succeeds and has no lines to report.
    tools::ToolResult empty = manage(JsonValue::array());
    EXPECT_TRUE(empty.success);
    EXPECT_EQ(empty.message, "");
}

TEST_F(MemoryTool, AnswersThroughTheProgram) {
    for (int index = 0; index < 19; ++index) remember(fmt::format("m{}", index), fmt::format("rule zz{}a zz{}b", index, index), index);
    // The unknown action comes last to show that the refused add before it does not stop the
    // remaining actions.
    Json result = call_program("manage_memories", {{"actions", {{{"action", "add"}, {"content", "Mara is left-handed"}},
                                                                {{"action", "add"}, {"content", "Ships sail at dawn"}},
                                                                {{"action", "Add"}, {"content", "x"}}}}});
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(result["message"], "Added: Mara is left-handed\nMemory limit reached (20/20)\nUnknown action: Add");
    EXPECT_EQ(value("SELECT category FROM project_memories WHERE content = 'Mara is left-handed'"), "note");
}

}  // namespace
}  // namespace pagora::testing
