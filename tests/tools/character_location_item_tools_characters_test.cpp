/*
 * Runs the character tools against rows seeded with SQL, then checks both the returned result and
 * the stored columns. Each test seeds with exec, sends arguments through run and reads the
 * database back with value or count. Rows persist between calls within a test, so later checks
 * build on earlier ones. A create on a name already held either fills in the record or refuses it,
 * depending on whether the record has content. The rollback test covers the location and item
 * creates as well.
 */
#include "tools/character_location_item_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

TEST_F(CharacterTools, CreateFillsInOrRefusesAnExistingRecordByItsContent) {
    // Three records for three outcomes: mara has only fields that do not count as content, tom has
    // a backstory, and jb can be reached through an alias. The updated_at of 'then' is a marker
    // that a refused call must leave alone.
    exec("INSERT INTO characters (id, name, aliases, appearance, strengths) VALUES"
         " ('mara', 'Mara', '[]', 'tall', 'patient'),"
         " ('tom', 'Tom', '[]', '', '');"
         "UPDATE characters SET backstory = 'orphan', updated_at = 'then' WHERE id = 'tom';"
         "INSERT INTO characters (id, name, aliases) VALUES ('jb', 'John', '[\"Johnny Boy\"]')");

    // Only appearance and strengths: filled in, those two kept where nothing new was sent.
    tools::ToolResult filled = run("create_character", {{"name", "mara"}, {"goals", "find the map"},
                                                        {"strengths", ""}, {"role", "hero"}});
    EXPECT_TRUE(filled.success);
    EXPECT_EQ(filled.message, "Character 'mara' already existed — updated with new details");
    EXPECT_EQ(filled.entity_id, std::optional<std::string>("mara"));
    EXPECT_EQ(filled.entity_name, std::optional<std::string>("mara"));
    // The lookup ignores case, but the record takes the spelling that was sent, so 'Mara' becomes
    // 'mara'. The role 'hero' is stored as 'protagonist', and the empty strengths leaves 'patient'
    // in place.
    EXPECT_EQ(value("SELECT name || '|' || role || '|' || goals || '|' || appearance || '|' || strengths "
                    "FROM characters WHERE id = 'mara'"),
              "mara|protagonist|find the map|tall|patient");

    // A backstory is content: the conflict, and nothing changes even when every field is empty.
    for (const JsonValue& arguments : {JsonValue{{"name", "Tom"}, {"description", "new"}}, JsonValue{{"name", "TOM"}}}) {
        tools::ToolResult refused = run("create_character", arguments);
        EXPECT_FALSE(refused.success);
        // The message repeats the spelling of the argument, 'Tom' or 'TOM', while entity_id names
        // the one stored record.
        EXPECT_EQ(refused.message, "A character named '" + arguments["name"].get<std::string>() +
                                       "' already exists with content.");
        EXPECT_EQ(tools::serialize_tool_result(refused)["data"].dump(), R"({"conflict":true})");
        EXPECT_EQ(refused.entity_type, std::optional<std::string>("character"));
        EXPECT_EQ(refused.entity_id, std::optional<std::string>("tom"));
    }
    EXPECT_EQ(value("SELECT description || '|' || updated_at FROM characters WHERE id = 'tom'"), "|then");
    // The interface's overwrite sends the same arguments to the matching update tool.
    EXPECT_EQ(run("update_character", {{"name", "Tom"}, {"description", "new"}}).message, "Updated 'Tom' (description)");

    // An alias that begins with the name finds the record; filling it in renames it.
    EXPECT_TRUE(run("create_character", {{"name", "Johnny"}, {"personality", "loud"}}).success);
    // 'Johnny' is the start of the alias 'Johnny Boy', so John's row is found and renamed. The
    // alias list stays as it was, and the count of 3 shows that no fourth row was added.
    EXPECT_EQ(value("SELECT name || '|' || aliases FROM characters WHERE id = 'jb'"), "Johnny|[\"Johnny Boy\"]");
    EXPECT_EQ(count("SELECT COUNT(*) FROM characters"), 3);
    // Wildcards in a name match only themselves, in names and in aliases.
    for (const char* name : {"%", "_ohnny", "Johnny\\"}) {
        // As a LIKE pattern '%' would match every name and '_ohnny' would match the renamed
        // 'Johnny'; the third name ends in a single backslash.
        EXPECT_EQ(run("update_character", {{"name", name}, {"goals", "x"}}).message,
                  std::string("Character '") + name + "' not found");
    }
}

TEST_F(CharacterTools, CreateANewCharacterWithItsRole) {
    // Create maps free wording onto a stored role: 'Villain' becomes antagonist and 'minor
    // character' becomes minor, while a missing or empty role gives supporting.
    const std::pair<JsonValue, std::string> cases[] = {
        {{{"name", "Ann"}}, "supporting"},
        {{{"name", "Bea"}, {"role", "Villain"}}, "antagonist"},
        {{{"name", "Cy"}, {"role", "minor character"}}, "minor"},
        {{{"name", "Di"}, {"role", ""}}, "supporting"},
    };
    for (const auto& [arguments, role] : cases) {
        std::string name = arguments["name"];
        tools::ToolResult made = run("create_character", arguments);
        // Stops the test on failure, because entity_id is dereferenced below.
        ASSERT_TRUE(made.success) << made.message;
        EXPECT_EQ(made.message, "Created character '" + name + "'");
        EXPECT_EQ(made.entity_type, std::optional<std::string>("character"));
        EXPECT_EQ(value("SELECT role || '|' || aliases FROM characters WHERE id = '" + *made.entity_id + "'"),
                  role + "|[]");
    }
    tools::ToolResult full = run("create_character", {{"name", "Eve"}, {"backstory", "b"}, {"arc_notes", "a"},
                                                      {"speaking_style", "s"}, {"description", 5}});
    // The number 5 is not taken as a description, so the columns join to 'b' + 'a' + 's'. The
    // description has to be an empty string here, since a NULL operand would turn the whole ||
    // result into NULL.
    EXPECT_EQ(value("SELECT backstory || arc_notes || speaking_style || description FROM characters WHERE name = 'Eve'"),
              "bas");
}

TEST_F(CharacterTools, AFailedDetailsWriteLeavesNoHalfMadeRecord) {
    // Each create inserts and then writes the details; a refused second statement takes the insert back.
    const std::pair<const char*, const char*> cases[] = {
        {"create_character", "characters"}, {"create_location", "locations"}, {"create_item", "items"}};
    for (const auto& [tool, table] : cases) {
        // The trigger lets the INSERT pass and aborts the UPDATE after it. ABORT undoes only the
        // statement that raised it, so the count of 0 below shows that the call also took back its
        // insert.
        exec(std::string("CREATE TRIGGER refuse BEFORE UPDATE ON ") + table +
             " BEGIN SELECT RAISE(ABORT, 'details refused'); END");
        tools::ToolResult failed = run(tool, {{"name", "Harbour"}, {"description", "grey"}});
        EXPECT_FALSE(failed.success) << tool;
        EXPECT_EQ(failed.message, "Database error: details refused") << tool;
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << tool;
        // The next round creates a trigger of the same name on another table, which SQLite refuses
        // while this one exists.
        exec("DROP TRIGGER refuse");
    }
    // Filling in an existing record that cannot be written reports the failure too.
    exec("INSERT INTO characters (id, name) VALUES ('mara', 'Mara');"
         "CREATE TRIGGER refuse BEFORE UPDATE ON characters BEGIN SELECT RAISE(ABORT, 'details refused'); END");
    EXPECT_EQ(run("create_character", {{"name", "Mara"}, {"goals", "g"}}).message, "Database error: details refused");
}

TEST_F(CharacterTools, UpdateListsTheChangedFields) {
    exec("INSERT INTO characters (id, name, role, description, goals) VALUES ('mara', 'Mara', 'supporting', 'd', 'g')");
    struct Case {
        JsonValue arguments;
        std::string message;
        std::string stored;  // name|role|description|goals after the call
    };
    // The cases run in order on one row, so each stored text includes what earlier cases wrote. A
    // value equal to the stored one is no change, an empty one is ignored, and new_name renames
    // without being listed.
    const Case cases[] = {
        {{{"name", "Mara"}, {"description", "d"}}, "Updated 'Mara' (no fields changed)", "Mara|supporting|d|g"},
        {{{"name", "mara"}, {"goals", "escape"}, {"role", "antagonist"}}, "Updated 'mara' (role, goals)",
         "Mara|antagonist|d|escape"},
        {{{"name", "Mara"}, {"new_name", "Marah"}, {"description", ""}}, "Updated 'Mara' (no fields changed)",
         "Marah|antagonist|d|escape"},
        // A role outside the six is refused before anything is written, naming the six.
        {{{"name", "Marah"}, {"role", "Villain"}, {"goals", "x"}},
         "Invalid role: 'Villain'. Use protagonist, antagonist, foil, supporting, minor, or mentioned.",
         "Marah|antagonist|d|escape"},
        {{{"name", "Nobody"}, {"role", "Villain"}},
         "Invalid role: 'Villain'. Use protagonist, antagonist, foil, supporting, minor, or mentioned.",
         "Marah|antagonist|d|escape"},
        {{{"name", "Nobody"}}, "Character 'Nobody' not found", "Marah|antagonist|d|escape"},
    };
    for (const auto& [arguments, message, stored] : cases) {
        tools::ToolResult result = run("update_character", arguments);
        EXPECT_EQ(result.message, message) << arguments.dump();
        EXPECT_EQ(result.success, message.starts_with("Updated")) << arguments.dump();
        EXPECT_EQ(value("SELECT name || '|' || role || '|' || description || '|' || goals FROM characters"), stored);
        if (result.success) {
            EXPECT_EQ(result.entity_id, std::optional<std::string>("mara"));
            // The result carries the name argument even after a rename: the third case reports
            // 'Mara' though the row now reads 'Marah'.
            EXPECT_EQ(result.entity_name, std::optional<std::string>(arguments["name"].get<std::string>()));
        }
    }
}

}  // namespace
}  // namespace pagora::testing
