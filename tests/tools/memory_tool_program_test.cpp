/*
 * Calls manage_memories through call_program and checks the JSON answer as well as the stored row.
 */
#include <fmt/format.h>

#include "tools/write_tools_fixture.h"
#include "tools/memory_tool_fixture.h"

namespace pagora::testing {
namespace {

using Json = json::Json;

TEST_F(MemoryTool, AnswersThroughTheProgram) {
    for (int index = 0; index < 19; ++index) remember(fmt::format("m{}", index), fmt::format("rule zz{}a zz{}b", index, index), index);
    // With 19 rows stored, the first add takes the last place and the second is refused. The third
    // action is still answered, so reaching the limit does not end the list.
    Json result = call_program("manage_memories", {{"actions", {{{"action", "add"}, {"content", "Mara is left-handed"}},
                                                                {{"action", "add"}, {"content", "Ships sail at dawn"}},
                                                                {{"action", "Add"}, {"content", "x"}}}}});
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(result["message"], "Added: Mara is left-handed\nMemory limit reached (20/20)\nUnknown action: Add");
    EXPECT_EQ(value("SELECT category FROM project_memories WHERE content = 'Mara is left-handed'"), "note");
}

}  // namespace
}  // namespace pagora::testing
