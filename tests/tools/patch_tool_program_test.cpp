/*
 * Sends patch arguments through call_program and checks both the answered message and the stored
 * column. Refusals come back as messages too.
 */
#include "tools/write_tools_fixture.h"
#include "tools/patch_tool_fixture.h"

namespace pagora::testing {
namespace {

using Json = json::Json;

TEST_F(PatchTool, AnswersThroughTheProgram) {
    Json appended = call_program("patch_entity", patch("character", "Mara", "backstory", "append", "Alone."));
    EXPECT_EQ(appended["message"], "Patched character.backstory (append on 'Mara')");
    EXPECT_EQ(appended["entity_id"], "mara");
    // The seeded row sets no backstory, so the append leaves just the new text, with no separator
    // before it.
    EXPECT_EQ(character("backstory"), "Alone.");
    EXPECT_EQ(call_program("patch_entity", patch("character", "Mara", "name", "append", "x"))["message"],
              "Invalid field 'name' for character");
    EXPECT_EQ(call_program("patch_entity", patch("character", "Mara", "goals", "replace_section", "y"))["message"],
              "replace_section requires 'find' parameter");
}

}  // namespace
}  // namespace pagora::testing
