/*
 * Checks how the location and item tools create, fill in, refuse and update records, and which
 * stored fields survive each call. Rows are seeded with SQL, the tools are called through run, and
 * the columns are read back to confirm what the messages say. The location calls form one sequence
 * on shared rows, so their order matters. Parents are given by name or alias and stored as ids.
 */
#include "tools/character_location_item_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

TEST_F(LocationItemTools, LocationsAndTheirParents) {
    // port has an alias and only a sensory note, keep has a mood, which counts as content, and
    // city is a bare record to serve as a parent.
    exec("INSERT INTO locations (id, name, aliases, sensory) VALUES ('port', 'Port', '[\"Old Port\"]', 'salt');"
         "INSERT INTO locations (id, name, mood) VALUES ('keep', 'Keep', 'grim');"
         "INSERT INTO locations (id, name) VALUES ('city', 'City')");
    struct Case {
        const char* tool;
        JsonValue arguments;
        std::string message;
    };
    // The order counts: the first Dock call fails and adds nothing, so the second can still create
    // it. There 'old' finds port as the start of its alias 'Old Port'. An unknown parent stops a
    // new location or an update, but not a fill-in.
    const Case cases[] = {
        {"create_location", {{"name", "Dock"}, {"parent_location", "Nowhere"}}, "Parent location 'Nowhere' not found"},
        {"create_location", {{"name", "Dock"}, {"parent_location", "old"}, {"aliases", "[\"Pier\"]"}, {"mood", "busy"}},
         "Created location 'Dock'"},
        // Only `sensory` is filled: not content, so the location is filled in; a parent that names
        // nothing keeps the stored one.
        {"create_location", {{"name", "port"}, {"history", "founded"}, {"parent_location", "Nowhere"}},
         "Location 'port' already existed — updated with new details"},
        {"create_location", {{"name", "Keep"}}, "A location named 'Keep' already exists with content."},
        {"update_location", {{"name", "Keep"}, {"parent_location", "Atlantis"}, {"mood", "bright"}},
         "Parent location 'Atlantis' not found"},
        {"update_location", {{"name", "Old Port"}, {"parent_location", "City"}}, "Updated location 'Old Port'"},
        {"update_location", {{"name", "Nowhere"}}, "Location 'Nowhere' not found"},
    };
    for (const auto& [tool, arguments, message] : cases) EXPECT_EQ(run(tool, arguments).message, message) << tool;
    // The three seeded locations plus Dock; the refused creates added no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM locations"), 4);
    EXPECT_EQ(value("SELECT aliases || '|' || parent_id || '|' || mood FROM locations WHERE name = 'Dock'"),
              "[\"Pier\"]|port|busy");
    // Found through its alias, the location takes the alias as its name.
    EXPECT_EQ(value("SELECT name || '|' || aliases || '|' || parent_id || '|' || history || '|' || sensory "
                    "FROM locations WHERE id = 'port'"),
              "Old Port|[\"Old Port\"]|city|founded|salt");
    // The update with the unknown parent also sent the mood 'bright', yet 'grim' remains, so the
    // refusal came before any field was written. COALESCE is needed because a NULL parent_id would
    // make the whole joined text NULL.
    EXPECT_EQ(value("SELECT mood || '|' || COALESCE(parent_id, '-') FROM locations WHERE id = 'keep'"), "grim|-");
}

TEST_F(LocationItemTools, ItemsKeepTheirDatesAndScenes) {
    // The book, chapter and scene exist so that the key's introduced_in_scene_id points at a real
    // scene.
    exec("INSERT INTO books (id, name) VALUES ('b', 'B');"
         "INSERT INTO chapters (id, book_id, name) VALUES ('c', 'b', 'C');"
         "INSERT INTO scenes (id, chapter_id) VALUES ('s', 'c');"
         "INSERT INTO items (id, name, created_date, requires_resolution, introduced_in_scene_id, item_type)"
         " VALUES ('key', 'Key', 'spring', 1, 's', 'tool');"
         "INSERT INTO items (id, name, significance) VALUES ('sword', 'The Sword', 'kills kings')");
    EXPECT_EQ(run("create_item", {{"name", "key"}, {"provenance", "found"}, {"item_type", ""}}).message,
              "Item 'key' already existed — updated with new details");
    // The date, the flag, the scene and the item type did not count as content, so the key was
    // filled in rather than refused. The empty item_type kept 'tool', and the fields that were not
    // sent are untouched.
    EXPECT_EQ(value("SELECT name || '|' || item_type || '|' || created_date || '|' || requires_resolution || '|' || "
                    "introduced_in_scene_id || '|' || provenance FROM items WHERE id = 'key'"),
              "key|tool|spring|1|s|found");

    // A significance is content, so this create is refused, and the match ignores case.
    tools::ToolResult refused = run("create_item", {{"name", "the sword"}});
    EXPECT_EQ(refused.message, "An item named 'the sword' already exists with content.");
    EXPECT_EQ(refused.entity_id, std::optional<std::string>("sword"));

    tools::ToolResult made = run("create_item", {{"name", "Lamp"}, {"description", "brass"}});
    EXPECT_EQ(made.message, "Created item 'Lamp'");
    // An item created without requires_resolution stores 0.
    EXPECT_EQ(value("SELECT requires_resolution || '|' || description FROM items WHERE name = 'Lamp'"), "0|brass");

    // Without new_name the name follows the argument as written.
    EXPECT_EQ(run("update_item", {{"name", "the sword"}, {"requires_resolution", true}}).message,
              "Updated item 'the sword'");
    // The boolean true is stored as 1, and the significance, which was not sent, is kept.
    EXPECT_EQ(value("SELECT name || '|' || requires_resolution || '|' || significance FROM items WHERE id = 'sword'"),
              "the sword|1|kills kings");
    EXPECT_EQ(run("update_item", {{"name", "Cup"}}).message, "Item 'Cup' not found");
}

}  // namespace
}  // namespace pagora::testing
