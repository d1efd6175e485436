/*
 * Exercises the character, location and item tools in one place, from direct calls through run to
 * JSON answers through call_program. Each test seeds its rows with SQL, calls the tools and reads
 * the columns back, so a right message with a wrong write still fails. Creating on a held name
 * leads to one of two paths: a record without content is filled in, and one with content is
 * refused as a conflict. Updates look a record up by name or alias and write the fields that were
 * sent. Calls within a test share rows, so their order matters.
 */
#include "tools/write_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

using Json = json::Json;

// The class name becomes the suite name in the test output, which is the reason for a separate
// fixture that adds nothing to its base.
class CharacterTools : public WriteToolsTest {};

TEST_F(CharacterTools, CreateFillsInOrRefusesAnExistingRecordByItsContent) {
    // mara holds only appearance and strengths, tom holds a backstory, and jb is there to be found
    // by alias. Setting updated_at to 'then' gives a value that any write touching the timestamp
    // would replace.
    exec("INSERT INTO characters (id, name, aliases, appearance, strengths) VALUES"
         " ('mara', 'Mara', '[]', 'tall', 'patient'),"
         " ('tom', 'Tom', '[]', '', '');"
         "UPDATE characters SET backstory = 'orphan', updated_at = 'then' WHERE id = 'tom';"
         "INSERT INTO characters (id, name, aliases) VALUES ('jb', 'John', '[\"Johnny Boy\"]')");

    // Only appearance and strengths: filled in, those two kept where nothing new was sent.
    tools::ToolResult filled = run("create_character", {{"name", "mara"}, {"goals", "find the map"},
                                                        {"strengths", ""}, {"role", "hero"}});
    // The name is sent as 'mara' while the row says 'Mara', so success here also shows that the
    // lookup ignores case.
    EXPECT_TRUE(filled.success);
    EXPECT_EQ(filled.message, "Character 'mara' already existed — updated with new details");
    EXPECT_EQ(filled.entity_id, std::optional<std::string>("mara"));
    EXPECT_EQ(filled.entity_name, std::optional<std::string>("mara"));
    // The row takes the name as sent and the new goal. 'hero' is stored as 'protagonist',
    // appearance was not sent and stays 'tall', and strengths was sent empty and stays 'patient'.
    EXPECT_EQ(value("SELECT name || '|' || role || '|' || goals || '|' || appearance || '|' || strengths "
                    "FROM characters WHERE id = 'mara'"),
              "mara|protagonist|find the map|tall|patient");

    // A backstory is content: the conflict, and nothing changes even when every field is empty.
    for (const JsonValue& arguments : {JsonValue{{"name", "Tom"}, {"description", "new"}}, JsonValue{{"name", "TOM"}}}) {
        // The first round sends a new description and the second only a name in capitals; both
        // must end in the same conflict on tom.
        tools::ToolResult refused = run("create_character", arguments);
        EXPECT_FALSE(refused.success);
        EXPECT_EQ(refused.message, "A character named '" + arguments["name"].get<std::string>() +
                                       "' already exists with content.");
        // The conflict flag in data lets a caller tell this refusal from other failures without
        // reading the message.
        EXPECT_EQ(tools::serialize_tool_result(refused)["data"].dump(), R"({"conflict":true})");
        EXPECT_EQ(refused.entity_type, std::optional<std::string>("character"));
        EXPECT_EQ(refused.entity_id, std::optional<std::string>("tom"));
    }
    // The description is still empty and the timestamp marker is still there, so neither refused
    // call wrote to the row.
    EXPECT_EQ(value("SELECT description || '|' || updated_at FROM characters WHERE id = 'tom'"), "|then");
    // The interface's overwrite sends the same arguments to the matching update tool.
    EXPECT_EQ(run("update_character", {{"name", "Tom"}, {"description", "new"}}).message, "Updated 'Tom' (description)");

    // An alias that begins with the name finds the record; filling it in renames it.
    EXPECT_TRUE(run("create_character", {{"name", "Johnny"}, {"personality", "loud"}}).success);
    // 'Johnny' matches no stored name but begins the alias 'Johnny Boy'. The row takes 'Johnny' as
    // its name and keeps its alias list unchanged.
    EXPECT_EQ(value("SELECT name || '|' || aliases FROM characters WHERE id = 'jb'"), "Johnny|[\"Johnny Boy\"]");
    // Still the three seeded rows: the calls so far filled in, refused or updated, and none
    // created a record.
    EXPECT_EQ(count("SELECT COUNT(*) FROM characters"), 3);
    // Wildcards in a name match only themselves, in names and in aliases.
    for (const char* name : {"%", "_ohnny", "Johnny\\"}) {
        // Were these used as raw LIKE patterns, '%' would find any row and '_ohnny' would find
        // 'Johnny'. The C++ literal of the third name stands for 'Johnny' followed by one
        // backslash.
        EXPECT_EQ(run("update_character", {{"name", name}, {"goals", "x"}}).message,
                  std::string("Character '") + name + "' not found");
    }
}

TEST_F(CharacterTools, CreateANewCharacterWithItsRole) {
    // Each pair holds the arguments and the role expected in the row. Wording outside the fixed
    // roles is mapped, as 'Villain' to antagonist, and both an absent and an empty role fall back
    // to supporting.
    const std::pair<JsonValue, std::string> cases[] = {
        {{{"name", "Ann"}}, "supporting"},
        {{{"name", "Bea"}, {"role", "Villain"}}, "antagonist"},
        {{{"name", "Cy"}, {"role", "minor character"}}, "minor"},
        {{{"name", "Di"}, {"role", ""}}, "supporting"},
    };
    for (const auto& [arguments, role] : cases) {
        std::string name = arguments["name"];
        tools::ToolResult made = run("create_character", arguments);
        // An ASSERT rather than an EXPECT, since the query below dereferences entity_id and needs
        // a created record.
        ASSERT_TRUE(made.success) << made.message;
        EXPECT_EQ(made.message, "Created character '" + name + "'");
        EXPECT_EQ(made.entity_type, std::optional<std::string>("character"));
        // The new row is read by the returned id, which proves that the id belongs to it. Aliases
        // that were not sent are stored as the empty JSON list.
        EXPECT_EQ(value("SELECT role || '|' || aliases FROM characters WHERE id = '" + *made.entity_id + "'"),
                  role + "|[]");
    }
    tools::ToolResult full = run("create_character", {{"name", "Eve"}, {"backstory", "b"}, {"arc_notes", "a"},
                                                      {"speaking_style", "s"}, {"description", 5}});
    // 'bas' is the backstory, the arc notes and the speaking style joined. The description of 5 is
    // not a string and adds nothing, but the column must not be NULL, or the joined text would be
    // NULL too.
    EXPECT_EQ(value("SELECT backstory || arc_notes || speaking_style || description FROM characters WHERE name = 'Eve'"),
              "bas");
}

TEST_F(CharacterTools, AFailedDetailsWriteLeavesNoHalfMadeRecord) {
    // Each create inserts and then writes the details; a refused second statement takes the insert back.
    const std::pair<const char*, const char*> cases[] = {
        {"create_character", "characters"}, {"create_location", "locations"}, {"create_item", "items"}};
    for (const auto& [tool, table] : cases) {
        // A BEFORE UPDATE trigger leaves the INSERT alone and fails the details write that
        // follows. RAISE(ABORT) backs out only its own statement, so the earlier insert goes away
        // only if the call undoes it.
        exec(std::string("CREATE TRIGGER refuse BEFORE UPDATE ON ") + table +
             " BEGIN SELECT RAISE(ABORT, 'details refused'); END");
        tools::ToolResult failed = run(tool, {{"name", "Harbour"}, {"description", "grey"}});
        EXPECT_FALSE(failed.success) << tool;
        EXPECT_EQ(failed.message, "Database error: details refused") << tool;
        // The table was empty before the call, so 0 means that the inserted row is gone.
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << tool;
        // Trigger names are unique in the database, so this one must go before the next round
        // creates 'refuse' on another table.
        exec("DROP TRIGGER refuse");
    }
    // Filling in an existing record that cannot be written reports the failure too.
    exec("INSERT INTO characters (id, name) VALUES ('mara', 'Mara');"
         "CREATE TRIGGER refuse BEFORE UPDATE ON characters BEGIN SELECT RAISE(ABORT, 'details refused'); END");
    // The row is inserted before the trigger exists and has no content, so this create takes the
    // fill-in path and meets the refusal in its UPDATE.
    EXPECT_EQ(run("create_character", {{"name", "Mara"}, {"goals", "g"}}).message, "Database error: details refused");
}

TEST_F(CharacterTools, UpdateListsTheChangedFields) {
    // The only row in the table, which is why the query in the loop below needs no WHERE.
    exec("INSERT INTO characters (id, name, role, description, goals) VALUES ('mara', 'Mara', 'supporting', 'd', 'g')");
    struct Case {
        JsonValue arguments;
        std::string message;
        std::string stored;  // name|role|description|goals after the call
    };
    // The cases build on each other: the second sets the role and goal that later rows expect, and
    // the third renames Mara to Marah. That rename is not listed as a changed field, nor is an
    // empty description or one equal to the stored text. 'Nobody' with a bad role gets the role
    // error, so the role is checked before the lookup.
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
        // The changed fields come in the tool's order and not in that of the arguments: goals is
        // sent first, but the message reads (role, goals).
        EXPECT_EQ(result.message, message) << arguments.dump();
        EXPECT_EQ(result.success, message.starts_with("Updated")) << arguments.dump();
        EXPECT_EQ(value("SELECT name || '|' || role || '|' || description || '|' || goals FROM characters"), stored);
        if (result.success) {
            EXPECT_EQ(result.entity_id, std::optional<std::string>("mara"));
            // The name comes back as it was sent, not as stored: after the rename to 'Marah' the
            // result still says 'Mara', while entity_id stays the same.
            EXPECT_EQ(result.entity_name, std::optional<std::string>(arguments["name"].get<std::string>()));
        }
    }
}

class LocationItemTools : public WriteToolsTest {};

TEST_F(LocationItemTools, LocationsAndTheirParents) {
    // Three starting points: port with an alias and a sensory note, keep with a mood that counts
    // as content, and city with a name only.
    exec("INSERT INTO locations (id, name, aliases, sensory) VALUES ('port', 'Port', '[\"Old Port\"]', 'salt');"
         "INSERT INTO locations (id, name, mood) VALUES ('keep', 'Keep', 'grim');"
         "INSERT INTO locations (id, name) VALUES ('city', 'City')");
    struct Case {
        const char* tool;
        JsonValue arguments;
        std::string message;
    };
    // The sequence matters, as Dock must fail once before it is created and port must be filled in
    // before it is renamed. A parent may be given by the start of an alias, so 'old' leads to
    // port. An unknown parent blocks a new location and an update.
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
    EXPECT_EQ(count("SELECT COUNT(*) FROM locations"), 4);
    // parent_id holds the id 'port' and not the word 'old' that was sent, and the alias list is
    // stored as it was given.
    EXPECT_EQ(value("SELECT aliases || '|' || parent_id || '|' || mood FROM locations WHERE name = 'Dock'"),
              "[\"Pier\"]|port|busy");
    // Found through its alias, the location takes the alias as its name.
    EXPECT_EQ(value("SELECT name || '|' || aliases || '|' || parent_id || '|' || history || '|' || sensory "
                    "FROM locations WHERE id = 'port'"),
              "Old Port|[\"Old Port\"]|city|founded|salt");
    // The mood 'bright' came with an unknown parent and was not written either. COALESCE keeps the
    // missing parent from turning the joined text into NULL.
    EXPECT_EQ(value("SELECT mood || '|' || COALESCE(parent_id, '-') FROM locations WHERE id = 'keep'"), "grim|-");
}

TEST_F(LocationItemTools, ItemsKeepTheirDatesAndScenes) {
    // The scene needs a chapter and the chapter a book, so all three are inserted before the item
    // that refers to the scene. The sword's significance is its only content.
    exec("INSERT INTO books (id, name) VALUES ('b', 'B');"
         "INSERT INTO chapters (id, book_id, name) VALUES ('c', 'b', 'C');"
         "INSERT INTO scenes (id, chapter_id) VALUES ('s', 'c');"
         "INSERT INTO items (id, name, created_date, requires_resolution, introduced_in_scene_id, item_type)"
         " VALUES ('key', 'Key', 'spring', 1, 's', 'tool');"
         "INSERT INTO items (id, name, significance) VALUES ('sword', 'The Sword', 'kills kings')");
    EXPECT_EQ(run("create_item", {{"name", "key"}, {"provenance", "found"}, {"item_type", ""}}).message,
              "Item 'key' already existed — updated with new details");
    // Filling in added the provenance and left the date, the flag and the scene alone, and the
    // empty item_type did not clear 'tool'.
    EXPECT_EQ(value("SELECT name || '|' || item_type || '|' || created_date || '|' || requires_resolution || '|' || "
                    "introduced_in_scene_id || '|' || provenance FROM items WHERE id = 'key'"),
              "key|tool|spring|1|s|found");

    tools::ToolResult refused = run("create_item", {{"name", "the sword"}});
    EXPECT_EQ(refused.message, "An item named 'the sword' already exists with content.");
    EXPECT_EQ(refused.entity_id, std::optional<std::string>("sword"));

    tools::ToolResult made = run("create_item", {{"name", "Lamp"}, {"description", "brass"}});
    EXPECT_EQ(made.message, "Created item 'Lamp'");
    // The flag was not sent, so the new item has 0.
    EXPECT_EQ(value("SELECT requires_resolution || '|' || description FROM items WHERE name = 'Lamp'"), "0|brass");

    // Without new_name the name follows the argument as written.
    EXPECT_EQ(run("update_item", {{"name", "the sword"}, {"requires_resolution", true}}).message,
              "Updated item 'the sword'");
    // The row was 'The Sword' and now has the lower-case spelling of the argument. The flag went
    // from unset to 1 and the significance stayed.
    EXPECT_EQ(value("SELECT name || '|' || requires_resolution || '|' || significance FROM items WHERE id = 'sword'"),
              "the sword|1|kills kings");
    EXPECT_EQ(run("update_item", {{"name", "Cup"}}).message, "Item 'Cup' not found");
}

TEST_F(LocationItemTools, ToolsAnswerThroughTheProgram) {
    exec("INSERT INTO characters (id, name, backstory) VALUES ('mara', 'Mara', 'orphan');"
         "INSERT INTO characters (id, name, appearance, strengths) VALUES ('nia', 'Nia', 'short', 'quick')");
    // From here the calls go through call_program and come back as JSON, so the checks also cover
    // how a result is serialized.
    Json conflict = call_program("create_character", {{"name", "Mara"}, {"goals", "g"}});
    EXPECT_EQ(conflict.dump(), Json({{"tool_name", "create_character"},
                                     {"success", false},
                                     {"message", "A character named 'Mara' already exists with content."},
                                     {"entity_type", "character"},
                                     {"entity_id", "mara"},
                                     {"entity_name", "Mara"},
                                     {"data", {{"conflict", true}}}})
                                   .dump());
    // The refused create sent the goal 'g', and none of it reached the row.
    EXPECT_EQ(value("SELECT goals FROM characters WHERE id = 'mara'"), "");
    Json filled = call_program("create_character", {{"name", "Nia"}, {"goals", "win"}});
    EXPECT_EQ(filled["message"], "Character 'Nia' already existed — updated with new details");
    // 'win' is new, while 'short' and 'quick' were stored before and kept.
    EXPECT_EQ(value("SELECT goals || appearance || strengths FROM characters WHERE id = 'nia'"), "winshortquick");
    EXPECT_EQ(call_program("create_character", {{"name", "Kai"}})["message"], "Created character 'Kai'");
    EXPECT_EQ(call_program("create_character", {{"name", "Rex"}, {"role", "Villain"}})["success"], true);
    // Two one-value reads joined: supporting for Kai, who had no role, and antagonist for Rex,
    // whose 'Villain' was mapped.
    EXPECT_EQ(value("SELECT role FROM characters WHERE name = 'Kai'") + value("SELECT role FROM characters WHERE name = 'Rex'"),
              "supportingantagonist");
    // Starts mara from a known goal, so 'g1' counts as a change once and as none when it is
    // repeated.
    exec("UPDATE characters SET goals = 'g0' WHERE id = 'mara'");
    EXPECT_EQ(call_program("update_character", {{"name", "Mara"}, {"goals", "g1"}, {"role", "foil"}})["message"],
              "Updated 'Mara' (role, goals)");
    EXPECT_EQ(call_program("update_character", {{"name", "Mara"}, {"goals", "g1"}})["message"],
              "Updated 'Mara' (no fields changed)");
}

}  // namespace
}  // namespace pagora::testing
