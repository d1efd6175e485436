/*
 * Tests how character rows are changed and found. The first test goes through the update_character
 * command and reads the row back with get_all_characters; the second calls the row functions
 * directly on one open connection. Together they fix which fields an update may touch, when it is
 * refused, and how a name or alias matches a query.
 */
#include "bible/bible_fixture.h"
#include "bible/character_commands_fixture.h"
#include "bible/entity_operations.h"
#include "database/records/story_fields.h"
#include "database/statement.h"
#include "ipc/command.h"

using pagora::bible::get_character_name;
using pagora::bible::insert_character_row;
using pagora::bible::select_character_by_name;
using pagora::bible::update_character_row;
using pagora::db::Character;
using pagora::db::new_uuid;

namespace pagora::testing {
namespace {

using Json = json::Json;

TEST_F(CharacterCommands, UpdateRewritesTheRowButNotItsImage) {
    Json added = ok("add_character", {{"name", "Mara"}, {"role", "supporting"}});
    std::string id = added["id"];
    // The image path is written with SQL, because the update below must leave it alone and takes
    // no argument for it.
    exec("UPDATE characters SET featured_image = 'assets/entities/" + id + ".png' WHERE id = '" + id + "'");
    Json args = {{"id", id},           {"name", "Mara Voss"},   {"aliases", "[\"Mar\"]"}, {"role", "antagonist"},
                 {"description", "d"}, {"appearance", "a"},     {"personality", "p"},     {"speakingStyle", "s"},
                 {"backstory", "b"},   {"goals", "g"},          {"strengths", "st"},      {"weaknesses", "w"},
                 {"arcNotes", "arc"}};
    // Every other field the command takes, empty.
    for (const db::FieldRow<Character>& field : db::character_fields().fields) {
        std::string key = ipc::camel_key(field.key);
        if (field.text_member() && !args.contains(key) && key != "featuredImage") args[key] = "";
    }
    EXPECT_TRUE(ok("update_character", args).is_null());
    Json row = ok("get_all_characters")[0];
    EXPECT_EQ(row["name"], "Mara Voss");
    EXPECT_EQ(row["aliases"], "[\"Mar\"]");
    EXPECT_EQ(row["speaking_style"], "s");
    EXPECT_EQ(row["arc_notes"], "arc");
    EXPECT_EQ(row["featured_image"], "assets/entities/" + id + ".png");

    // A missing argument is refused before anything changes; an unknown id changes nothing.
    Json partial = args;
    partial.erase("arcNotes");
    // The changed name would show up in the final check if the refused call had written anything.
    partial["name"] = "Changed";
    Answer refused = call("update_character", partial);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message().find("missing required key arcNotes"), std::string::npos) << refused.message();
    // An update for an unknown id succeeds without touching the existing row, while the role
    // "villain" is refused even with the right id.
    args["id"] = new_uuid();
    ok("update_character", args);
    args["role"] = "villain";
    args["id"] = id;
    EXPECT_FALSE(call("update_character", args).ok);
    EXPECT_EQ(ok("get_all_characters")[0]["name"], "Mara Voss");
}

TEST_F(CharacterCommands, NameLookupFoldsAsciiCaseAndMatchesAliasBeginnings) {
    SQLite::Database connection = open_db();
    Character anna = insert_character_row(connection, "Anna", "protagonist");
    Character bob = insert_character_row(connection, "Robert", "supporting");
    // Inserting takes just a name and a role, so aliases are added by a second write of the whole
    // record.
    bob.aliases = R"(["Bobby","Rob"])";
    update_character_row(connection, bob);
    Character percent = insert_character_row(connection, "Per%cent", "minor");
    percent.aliases = "[\"100% sure\"]";
    update_character_row(connection, percent);

    // A name must match whole, so "Rober" finds nothing, but the beginning of an alias is enough:
    // "bob" finds Robert through "Bobby", and "obby" does not. Case folding stops at ASCII, and %
    // and _ are literal: "100%" matches the alias "100% sure", while "_obby" does not match
    // "Bobby".
    const std::pair<const char*, const char*> cases[] = {
        {"ANNA", "Anna"},  {"Ánna", nullptr},      {"bob", "Robert"},     {"rob", "Robert"},
        {"obby", nullptr}, {"%", nullptr},         {"_obby", nullptr},    {"100%", "Per%cent"},
        {"per%CENT", "Per%cent"}, {"Rober", nullptr},
    };
    for (const auto& [query, expected] : cases) {
        std::optional<Character> found = select_character_by_name(connection, query);
        if (!expected) {
            // The streamed text is evaluated just when the check fails, so found holds a value by
            // then.
            EXPECT_FALSE(found) << query << " found " << found->name;
        } else {
            ASSERT_TRUE(found) << query;
            EXPECT_EQ(found->name, expected) << query;
        }
    }
    EXPECT_EQ(get_character_name(connection, anna.id), "Anna");
    // Called directly, the function throws db::Error with the bare text, without the "Invalid
    // project: Database error: " prefix that command answers carry.
    try {
        get_character_name(connection, new_uuid());
        ADD_FAILURE() << "a missing character has no name";
    } catch (const db::Error& error) {
        EXPECT_STREQ(error.what(), "Query returned no rows");
    }
}

}  // namespace
}  // namespace pagora::testing
