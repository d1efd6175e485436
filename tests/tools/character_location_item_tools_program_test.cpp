/*
 * Repeats the main create and update outcomes through call_program, which returns each tool result
 * as JSON. It checks the full shape of a conflict answer, then the messages and stored columns for
 * filling in, creating and updating characters.
 */
#include "tools/character_location_item_tools_fixture.h"

namespace pagora::testing {
namespace {

using Json = json::Json;

TEST_F(LocationItemTools, ToolsAnswerThroughTheProgram) {
    // mara has a backstory and so will be refused; nia has only appearance and strengths, which
    // still allow filling in.
    exec("INSERT INTO characters (id, name, backstory) VALUES ('mara', 'Mara', 'orphan');"
         "INSERT INTO characters (id, name, appearance, strengths) VALUES ('nia', 'Nia', 'short', 'quick')");
    Json conflict = call_program("create_character", {{"name", "Mara"}, {"goals", "g"}});
    // Comparing the whole text pins the full set of fields, so an added or missing key fails the
    // test as a wrong value would.
    EXPECT_EQ(conflict.dump(), Json({{"tool_name", "create_character"},
                                     {"success", false},
                                     {"message", "A character named 'Mara' already exists with content."},
                                     {"entity_type", "character"},
                                     {"entity_id", "mara"},
                                     {"entity_name", "Mara"},
                                     {"data", {{"conflict", true}}}})
                                   .dump());
    EXPECT_EQ(value("SELECT goals FROM characters WHERE id = 'mara'"), "");
    Json filled = call_program("create_character", {{"name", "Nia"}, {"goals", "win"}});
    EXPECT_EQ(filled["message"], "Character 'Nia' already existed — updated with new details");
    // The new goal 'win' is joined to the kept 'short' and 'quick'.
    EXPECT_EQ(value("SELECT goals || appearance || strengths FROM characters WHERE id = 'nia'"), "winshortquick");
    EXPECT_EQ(call_program("create_character", {{"name", "Kai"}})["message"], "Created character 'Kai'");
    EXPECT_EQ(call_program("create_character", {{"name", "Rex"}, {"role", "Villain"}})["success"], true);
    // Kai was sent without a role and gets supporting; Rex's 'Villain' is mapped to antagonist.
    EXPECT_EQ(value("SELECT role FROM characters WHERE name = 'Kai'") + value("SELECT role FROM characters WHERE name = 'Rex'"),
              "supportingantagonist");
    // Gives mara a known goal, so that 'g1' is a change in the next call and no change when it is
    // sent again in the one after.
    exec("UPDATE characters SET goals = 'g0' WHERE id = 'mara'");
    EXPECT_EQ(call_program("update_character", {{"name", "Mara"}, {"goals", "g1"}, {"role", "foil"}})["message"],
              "Updated 'Mara' (role, goals)");
    EXPECT_EQ(call_program("update_character", {{"name", "Mara"}, {"goals", "g1"}})["message"],
              "Updated 'Mara' (no fields changed)");
}

}  // namespace
}  // namespace pagora::testing
