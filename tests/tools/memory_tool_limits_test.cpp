/*
 * Checks two limits on memories: the length a text is cut to, and the number of rows a project may
 * hold. The second test starts one row below the limit of 20, so a single call both reaches it and
 * runs into it.
 */
#include <fmt/format.h>

#include "tools/memory_tool.h"
#include "tools/write_tools_fixture.h"
#include "tools/memory_tool_fixture.h"

namespace pagora::testing {
namespace {

TEST(CutMemoryText, CutsAtASentenceOrBeforeASemicolon) {
    auto fill = [](std::size_t size) { return std::string(size, 'a'); };
    struct Case {
        std::string content;
        std::string kept;
    };
    // Apart from the first, each text is 250 bytes long. A cut at a sentence keeps the period, a
    // cut at a semicolon drops it, and with neither the text ends at 200 bytes or before a
    // character that would cross that mark.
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
    // The letter after each number keeps one memory's text from being part of another's: a bare
    // "zz1" would also be found in "zz10".
    for (int index = 0; index < 19; ++index) remember(fmt::format("m{}", index), fmt::format("rule zz{}a zz{}b", index, index), index);
    tools::ToolResult result = manage({{{"action", "add"}, {"content", "Mara is left-handed"}},
                                       {{"action", "add"}, {"content", "The harbour floods every spring"}}});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, "Added: Mara is left-handed\nMemory limit reached (20/20)");
    EXPECT_EQ(value("SELECT category FROM project_memories WHERE content = 'Mara is left-handed'"), "note");
    EXPECT_FALSE(result.entity_type || result.entity_id || result.entity_name || result.data);
    // At the limit, a text that contains a memory's text still rewords that memory.
    EXPECT_EQ(manage({{{"action", "add"}, {"content", "Truly, rule zz3a zz3b holds"}, {"category", "constraint"}}}).message,
              "Updated existing similar memory instead of adding duplicate");
    EXPECT_EQ(value("SELECT category || ':' || content FROM project_memories WHERE id = 'm3'"),
              "constraint:Truly, rule zz3a zz3b holds");
    // An update without a match turns into an add, which needs a free row; the count below shows
    // that none was written.
    EXPECT_EQ(manage({{{"action", "update"}, {"match_text", "nothing like it"}, {"content", "fresh"}}}).message,
              "No match found to update and memory limit reached");
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_memories"), 20);
}

}  // namespace
}  // namespace pagora::testing
