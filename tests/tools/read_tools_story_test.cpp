/*
 * Checks the reading tools for outlines, entity lists, world entries and the story bible,
 * comparing success, message and entity fields. Each test puts rows in through exec or
 * seed_outline, then calls run by tool name, so data has to be in place before the call that reads
 * it. Many checks compare whole messages, which makes spacing, order and wording part of the
 * contract. The last test keeps a database error apart from an empty result.
 */
#include <gtest/gtest.h>

#include "bible/bible_fixture.h"
#include "tools/read_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

// Scene 1 of Arrival has neither a synopsis nor a point of view and gets no line, yet the scenes
// after it keep their numbers 2 and 3.
TEST_F(ReadTools, OutlineByScope) {
    seed_outline();
    const std::string first =
        "# Tides\n_A flood._\n\n## Book Pages [Front Matter]\n\n## Arrival\n_She comes._\n"
        "  - Scene 2 (POV: Mara): The dock. [synopsis may be outdated — read_manuscript for current content]\n"
        "  - Scene 3 (POV: Mara)\n\n";
    const std::string second = "# Second Shore\n\n## Return\n  - Scene 1: Home.\n\n";
    // A scope narrows the outline only when it starts with lowercase "book:" and the rest finds a
    // book. The rest may be a position or part of a name, with case and outer spaces ignored, so
    // "book: shore " finds Second Shore. Empty text or 0 gives the first book, and a repeated
    // prefix is dropped. "book:9" and "book:none" find nothing and fall back to the whole outline.
    const std::pair<const char*, std::string> cases[] = {
        {"", first + second},          {"book:2", second},      {"book:9", first + second},
        {"book:", first},              {"Book:1", first + second}, {"book: shore ", second},
        {"book:book:1", first},        {"book:0", first},       {"book:none", first + second},
    };
    for (const auto& [scope, text] : cases) {
        tools::ToolResult result = run("read_outline", {{"scope", scope}});
        EXPECT_TRUE(result.success) << scope;
        EXPECT_EQ(result.message, text) << scope;
        EXPECT_FALSE(result.entity_type || result.entity_id || result.entity_name || result.data);
    }
}

// With no books the outline is a failure. One book without chapters is already enough to get its
// heading.
TEST_F(ReadTools, OutlineOfAnEmptyProjectFails) {
    tools::ToolResult result = run("read_outline", nullptr);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "No project structure found");
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 0)");
    EXPECT_EQ(run("read_outline", nullptr).message, "# Tides\n\n");
}

TEST_F(ReadTools, ListEntities) {
    exec("INSERT INTO characters (id, name) VALUES ('t', 'Tom'), ('m', 'Mara');");
    // Tom is inserted first but listed after Mara, so the order is not that of insertion. A known
    // type with no rows succeeds, while a wrong case or a missing type fails; the missing one is
    // reported as ''.
    const std::pair<JsonValue, std::pair<bool, const char*>> cases[] = {
        {{{"entity_type", "character"}}, {true, "2 characters found: Mara, Tom"}},
        {{{"entity_type", "item"}}, {true, "No items found in this project."}},
        {{{"entity_type", "location"}}, {true, "No locations found in this project."}},
        {{{"entity_type", "Character"}}, {false, "Unknown entity type: 'Character'. Use character, location, or item."}},
        {JsonValue::object(), {false, "Unknown entity type: ''. Use character, location, or item."}},
    };
    for (const auto& [arguments, outcome] : cases) {
        tools::ToolResult result = run("list_entities", arguments);
        EXPECT_EQ(result.success, outcome.first) << arguments.dump();
        EXPECT_EQ(result.message, outcome.second) << arguments.dump();
        EXPECT_EQ(result.tool_name, "list_entities");
    }
}

TEST_F(ReadTools, WorldBuildingByNameOrCategory) {
    exec("INSERT INTO world_entries (id, name, category, content) VALUES"
         " ('w1', 'Tides', 'Magic', 'The sea remembers.'), ('w2', 'Ash', 'magic', ''), ('w3', 'Coin', 'trade', 'Shells.')");
    struct Case {
        JsonValue arguments;
        bool success;
        std::string message;
    };
    // A name wins over a category, so the first case returns Tides although "trade" is not its
    // category. Both are matched without regard to case, and the category heading repeats the
    // caller's spelling. An empty name and a category that is not a string count as not given.
    const Case cases[] = {
        {{{"name", "TIDES"}, {"category", "trade"}}, true, "# Tides (Magic)\n\nThe sea remembers."},
        {{{"name", "Ash"}}, true, "# Ash (magic)\n\n*No content yet.*"},
        {{{"name", "Storm"}}, false, "World entry 'Storm' not found"},
        {{{"category", "MAGIC"}}, true, "## World Building: MAGIC\n\n### Ash\n*No content yet.*\n\n### Tides\nThe sea remembers."},
        {{{"category", "war"}}, false, "No world entries found in category 'war'"},
        {{{"name", ""}, {"category", 3}}, false, "Provide either a 'name' or 'category' parameter."},
    };
    for (const auto& [arguments, succeeded, message] : cases) {
        tools::ToolResult result = run("read_world_building", arguments);
        EXPECT_EQ(result.success, succeeded) << arguments.dump();
        EXPECT_EQ(result.message, message) << arguments.dump();
    }
    tools::ToolResult by_name = run("read_world_building", {{"name", "tides"}});
    EXPECT_EQ(by_name.entity_type, std::optional<std::string>("world_entry"));
    EXPECT_EQ(by_name.entity_id, std::optional<std::string>("w1"));
    EXPECT_EQ(by_name.entity_name, std::optional<std::string>("Tides"));
    tools::ToolResult by_category = run("read_world_building", {{"category", "trade"}});
    EXPECT_EQ(by_category.entity_type, std::optional<std::string>("world_entry"));
    // A category can cover several entries, so the result names the kind of entity but no single
    // id or name.
    EXPECT_FALSE(by_category.entity_id || by_category.entity_name);
}

TEST_F(ReadTools, StoryBibleSectionsFailWhenEmpty) {
    for (const char* scope : {"", "Characters", "characters", "full"}) {
        tools::ToolResult result = run("read_story_bible", {{"scope", scope}});
        EXPECT_FALSE(result.success) << scope;
        EXPECT_EQ(result.message, "No structural data found in this project.") << scope;
    }
    exec("INSERT INTO characters (id, name, role) VALUES ('m', 'Mara', 'protagonist')");
    // Scope names are case-sensitive: "Characters" still finds nothing after Mara is added, while
    // "characters" shows her.
    EXPECT_EQ(run("read_story_bible", {{"scope", "Characters"}}).message, "No structural data found in this project.");
    tools::ToolResult shown = run("read_story_bible", {{"scope", "characters"}});
    EXPECT_TRUE(shown.success);
    EXPECT_NE(shown.message.find("Mara"), std::string::npos) << shown.message;
    EXPECT_TRUE(run("read_story_bible", nullptr).success);
}

// Dropping a table makes the query itself fail. The reply must then carry the database error and
// not "No items found", which would tell the caller that the project is empty.
TEST_F(ReadTools, FailuresAreReportedNotTakenForEmptiness) {
    exec("DROP TABLE items");
    tools::ToolResult listed = run("list_entities", {{"entity_type", "item"}});
    EXPECT_FALSE(listed.success);
    EXPECT_TRUE(listed.message.starts_with("Database error: ")) << listed.message;
    EXPECT_NE(listed.message.find("items"), std::string::npos) << listed.message;

    exec("DROP TABLE world_entries");
    tools::ToolResult category = run("read_world_building", {{"category", "magic"}});
    EXPECT_FALSE(category.success);
    EXPECT_EQ(category.message, "Database error: no such table: world_entries");

    // Tool names are matched with their case, and an unknown one is echoed back in tool_name.
    tools::ToolResult unknown = run("Read_Outline", nullptr);
    EXPECT_FALSE(unknown.success);
    EXPECT_EQ(unknown.tool_name, "Read_Outline");
    EXPECT_EQ(unknown.message, "Unknown read tool: Read_Outline");
}

}  // namespace
}  // namespace pagora::testing
