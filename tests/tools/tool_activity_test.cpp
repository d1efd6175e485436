/*
 * Checks the short progress label that describe_tool_activity builds from a tool name and its JSON
 * arguments. One table holds the cases, and each expects a label even when arguments are absent,
 * empty or of the wrong JSON kind. The function's result is compared directly, with no database or
 * fixture involved.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/tool_activity.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

TEST(ToolActivity, LabelsByToolAndArguments) {
    struct Case {
        // Matched with regard to case: "Read_Outline" isn't recognised and gets the generic "Using
        // tool" label, which repeats the name as given.
        const char* tool;
        // A nullptr here becomes JSON null, which stands for a call without arguments and must
        // still give a label.
        JsonValue arguments;
        std::string label;
    };
    // Longer than the 40 bytes a label keeps of a query, so the cut is visible in the result.
    const std::string query60(60, 'q');
    // An absent or wrongly typed value gets a placeholder, but an empty string counts as given,
    // hence the double space in "Reading  "entity"". For read_manuscript, a chapter name of digits
    // gets "Chapter " in front, and so does an empty one. The offset is shown only if positive and
    // paired with an integer scene number: 2.0 is a float, so both scene and offset vanish.
    // Elsewhere a scene number that is text reads as 0. The one-way arrow needs the JSON boolean
    // false; the string "false" keeps ↔.
    const Case cases[] = {
        {"read_entity", {{"entity_type", "character"}, {"name", "Mara"}}, "Reading character \"Mara\""},
        {"read_entity", nullptr, "Reading entity \"entity\""},
        {"read_entity", {{"entity_type", ""}, {"name", 4}}, "Reading  \"entity\""},
        {"list_entities", {{"entity_type", "location"}}, "Listing all locations"},
        {"list_entities", {{"entity_type", "Character"}}, "Listing all entities"},
        {"read_outline", nullptr, "Reading project outline"},
        {"read_story_bible", {{"scope", "characters"}}, "Reading character profiles"},
        {"read_story_bible", {{"scope", "Items"}}, "Reading story bible"},
        {"read_manuscript", {{"chapter_name", "3"}, {"scene_number", 2}, {"offset", 4000}},
         "Reading Chapter 3 scene 2 (continuing from offset 4000)"},
        {"read_manuscript", {{"chapter_name", "3"}, {"scene_number", 2}, {"offset", 0}}, "Reading Chapter 3 scene 2"},
        {"read_manuscript", {{"chapter_name", "The Garden"}}, "Reading The Garden"},
        {"read_manuscript", {{"chapter_name", "x"}, {"scene_number", 2.0}, {"offset", 9}}, "Reading x"},
        {"read_manuscript", {{"scene_number", -1}, {"offset", -5}}, "Reading manuscript scene -1"},
        {"read_manuscript", {{"chapter_name", ""}}, "Reading Chapter "},
        {"read_world_building", {{"name", "Tides"}, {"category", "magic"}}, "Reading world entry \"Tides\""},
        {"read_world_building", {{"category", "magic"}}, "Reading magic world building"},
        {"read_world_building", nullptr, "Reading world building"},
        {"search_manuscript", {{"query", query60}}, "Searching manuscript for \"" + query60.substr(0, 40) + "\""},
        // "é" takes bytes 39 and 40, so the cut falls back to byte 39.
        {"search_manuscript", {{"query", std::string(39, 'a') + "\u00e9tail"}}, "Searching manuscript for \"" + std::string(39, 'a') + "\""},
        {"search_manuscript", nullptr, "Searching manuscript for \"...\""},
        {"write_scene", nullptr, "Writing new scene in chapter"},
        {"insert_into_scene", {{"scene_number", 2}, {"chapter_name", "Arrival"}}, "Inserting into scene 2 in Arrival"},
        {"replace_scene_content", {{"scene_number", 3}}, "Replacing scene 3 in chapter"},
        {"delete_scene", {{"scene_number", "two"}, {"chapter_name", "Arrival"}}, "Deleting scene 0 from \"Arrival\""},
        {"reorder_scene", {{"scene_number", 1}}, "Moving scene 1 in \"chapter\""},
        {"link_entities_to_scene", {{"scene_number", 4}, {"chapter_name", "A"}}, "Linking entities to scene 4 in \"A\""},
        {"create_item", {{"name", "Key"}}, "Creating item \"Key\""},
        {"update_location", nullptr, "Updating location \"location\""},
        {"update_character", {{"name", "Mara"}}, "Updating character \"Mara\""},
        {"create_world_entry", nullptr, "Creating world entry \"entry\""},
        {"update_timeline_event", nullptr, "Updating timeline event \"event\""},
        {"patch_entity", {{"field", "backstory"}, {"name", "Mara"}}, "Patching backstory \"Mara\""},
        {"create_relationship", {{"character_a", "Mara"}, {"character_b", "Tom"}, {"bidirectional", false}},
         "Creating relationship Mara → Tom"},
        {"create_relationship", {{"character_a", "Mara"}, {"bidirectional", "false"}}, "Creating relationship Mara ↔ ?"},
        {"update_relationship", nullptr, "Updating relationship ? ↔ ?"},
        {"delete_relationship", {{"character_a", "A"}, {"character_b", "B"}}, "Deleting relationship A ↔ B"},
        {"add_relationship_phase", {{"character_b", "B"}}, "Adding relationship phase ? ↔ B"},
        {"add_knowledge_entry", {{"entity_name", "Mara"}}, "Adding knowledge for \"Mara\" at \"event\""},
        {"manage_outline", {{"operations", {{{"op", "x"}}}}}, "Building outline (1 operation)"},
        {"manage_outline", {{"operations", {1, 2}}}, "Building outline (2 operations)"},
        {"manage_outline", {{"operations", JsonValue::array()}}, "Updating outline..."},
        {"manage_memories", nullptr, "Updating project memories (0 changes)"},
        {"manage_memories", {{"actions", {1}}}, "Updating project memories (1 change)"},
        {"create_book", nullptr, "Using tool: create_book"},
        {"Read_Outline", nullptr, "Using tool: Read_Outline"},
    };
    // The cases are independent of each other, so they can be added or reordered freely.
    for (const auto& [tool, arguments, label] : cases) {
        // Tool and arguments are printed on failure because many cases share a tool name and the
        // label alone wouldn't identify the row.
        EXPECT_EQ(tools::describe_tool_activity(tool, arguments), label) << tool << " " << arguments.dump();
    }
}

}  // namespace
}  // namespace pagora::testing
