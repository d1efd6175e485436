/*
 * Checks that patch_entity changes one text field of a character, location or item and refuses bad
 * requests with a fixed message. Both tests walk a table of calls made with patch and sent through
 * run. In the first the calls share the same rows and build on each other, so their order matters;
 * in the second every call must leave the data alone.
 */
#include "tools/write_tools_fixture.h"
#include "tools/patch_tool_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

TEST_F(PatchTool, EditsOneFieldAndKeepsEveryOther) {
    struct Case {
        JsonValue arguments;
        std::string field;
        std::string stored;
    };
    // Appending to an empty backstory adds no newline, while later calls put one between old and
    // new text. The fifth argument of patch is the content and the sixth the text to find:
    // replacing win with lose turns "win\nwin again" into "lose\nwin again", so only the first
    // match changes. With no content, append still adds the newline, giving "Calm.\n".
    const Case cases[] = {
        {patch("character", "Mara", "backstory", "append", "Orphaned."), "backstory", "Orphaned."},
        {patch("character", "mara", "backstory", "append", "Raised by wolves."), "backstory",
         "Orphaned.\nRaised by wolves."},
        {patch("character", "Marig", "backstory", "prepend", "Born at sea."), "backstory",
         "Born at sea.\nOrphaned.\nRaised by wolves."},
        {patch("character", "Mara", "personality", "prepend", "Calm."), "personality", "Calm."},
        {patch("character", "Mara", "personality", "append"), "personality", "Calm.\n"},
        {patch("character", "Mara", "goals", "replace_section", "lose", "win"), "goals", "lose\nwin again"},
        {patch("character", "Mara", "goals", "replace_section", "", "lose\n"), "goals", "win again"},
        {patch("character", "Mara", "arc_notes", "remove_section", "ignored", "First."), "arc_notes", "Second."},
        {patch("location", "port", "mood", "append", "and cold"), "mood", "grey\nand cold"},
        {patch("item", "KEY", "significance", "append", "Opens the vault"), "significance", "Opens the vault"},
    };
    for (const auto& [arguments, field, stored] : cases) {
        tools::ToolResult result = run("patch_entity", arguments);
        // Stops at the first failure, because later cases expect the text this one stored.
        ASSERT_TRUE(result.success) << arguments.dump() << ": " << result.message;
        const std::string type = arguments["entity_type"];
        const std::string table = type == "character" ? "characters" : type == "location" ? "locations" : "items";
        // The query has no WHERE clause, so it counts on the row it reads being the patched one.
        EXPECT_EQ(value("SELECT " + field + " FROM " + table), stored) << arguments.dump();
        // The message repeats the name as it was asked for, such as mara or Marig, not the stored
        // Mara.
        EXPECT_EQ(result.message, "Patched " + type + "." + field + " (" + arguments["action"].get<std::string>() +
                                      " on '" + arguments["name"].get<std::string>() + "')");
        EXPECT_EQ(result.entity_type, std::optional<std::string>(type));
        EXPECT_EQ(result.entity_name, std::optional<std::string>(arguments["name"]));
    }
    // Guards the columns no case touched. In SQL, joining with NULL gives NULL, so a cleared
    // column would fail here as well.
    EXPECT_EQ(value("SELECT name || '|' || aliases || '|' || role FROM characters"), "Mara|[\"Marigold\"]|foil");
    EXPECT_EQ(value("SELECT provenance || '|' || requires_resolution FROM items"), "Found|1");
}

TEST_F(PatchTool, RefusalsComeInTheOrderOfTheChecks) {
    // Several cases are wrong in more than one way to show which check comes first. Nobody with
    // field name and action Append is reported as not found; with Mara the field is reported, and
    // only with a valid field the action. Types and actions must match in case, and so must the
    // searched text: WIN is not found in goals that contain win.
    const std::pair<JsonValue, std::string> cases[] = {
        {{{"entity_type", "character"}, {"name", "Mara"}, {"field", "goals"}},
         "Missing required fields: entity_type, name, field, action"},
        {patch("Character", "Mara", "goals", "append", "x"), "Invalid entity_type: Character"},
        {patch("character", "Nobody", "name", "Append", "x"), "Character 'Nobody' not found"},
        {patch("location", "Nowhere", "mood", "append", "x"), "Location 'Nowhere' not found"},
        {patch("item", "Cup", "provenance", "append", "x"), "Item 'Cup' not found"},
        {patch("character", "Mara", "name", "Append", "x"), "Invalid field 'name' for character"},
        {patch("location", "Port", "aliases", "append", "x"), "Invalid field 'aliases' for location"},
        {patch("item", "Key", "item_type", "append", "x"), "Invalid field 'item_type' for item"},
        {patch("character", "Mara", "goals", "Append", "x"),
         "Invalid action: Append. Use append, prepend, replace_section, or remove_section"},
        {patch("character", "Mara", "goals", "replace_section", "x"), "replace_section requires 'find' parameter"},
        {patch("character", "Mara", "goals", "remove_section", "x"), "remove_section requires 'find' parameter"},
        {patch("character", "Mara", "goals", "replace_section", "x", "WIN"), "Could not find text to replace in character.goals"},
        {patch("location", "Port", "mood", "remove_section", "", "sun"), "Could not find text to remove in location.mood"},
    };
    for (const auto& [arguments, message] : cases) {
        tools::ToolResult result = run("patch_entity", arguments);
        // The cases do not depend on each other, so the loop goes on after a mismatch.
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, message) << arguments.dump();
    }
    // The starting value of goals is still there after all the refusals, including those that
    // failed only at the text search.
    EXPECT_EQ(character("goals"), "win\nwin again");
}

}  // namespace
}  // namespace pagora::testing
