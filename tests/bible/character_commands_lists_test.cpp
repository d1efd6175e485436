/*
 * Tests adding, listing and deleting characters through the registered commands, on the scratch
 * project of the fixture. Answers are compared with a default-built record or by name order, and
 * the refusals show that the role rule comes from the database itself.
 */
#include "bible/bible_fixture.h"
#include "bible/character_commands_fixture.h"
#include "database/records/story_records.h"
#include "database/statement.h"

using pagora::db::is_canonical_uuid;
using pagora::db::new_uuid;

namespace pagora::testing {
namespace {

using Json = json::Json;

// Reduces a list answer to its names, in order, so that one comparison checks both content and
// sorting.
std::vector<std::string> names_of(const Json& list) {
    std::vector<std::string> out;
    for (const Json& entry : list) out.push_back(entry["name"].get<std::string>());
    return out;
}

TEST_F(CharacterCommands, AddsListsInByteOrderAndRefusesUnknownRoles) {
    EXPECT_EQ(ok("get_all_characters"), Json::array());
    Json added = ok("add_character", {{"name", "bob"}, {"role", "minor"}});
    // Every field of the record, in its table's order, at its default but the two given.
    db::Character expected;
    // The id is generated by the command, so it is copied from the answer and its format is
    // checked separately below.
    expected.id = added["id"].get<std::string>();
    expected.name = "bob";
    expected.role = "minor";
    EXPECT_EQ(added.dump(), json::to_json(expected).dump());
    EXPECT_TRUE(is_canonical_uuid(added["id"].get<std::string>()));
    ok("add_character", {{"name", "Zed"}, {"role", "supporting"}});
    ok("add_character", {{"name", "Anna"}, {"role", "protagonist"}});

    Answer refused = call("add_character", {{"name", "Ann"}, {"role", "villain"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value["type"], "invalid");
    // rfind with position 0 tests for a prefix, which leaves the rest of SQLite's message open.
    EXPECT_EQ(refused.message().rfind("Invalid project: Database error: CHECK constraint failed", 0), 0u)
        << refused.message();

    Json listed = ok("get_all_characters");
    // In byte order capitals come before small letters, so "bob" follows "Zed". The refused "Ann"
    // must not appear.
    EXPECT_EQ(names_of(listed), (std::vector<std::string>{"Anna", "Zed", "bob"}));
    EXPECT_EQ(listed[2].dump(), added.dump());
}

TEST_F(CharacterCommands, DeleteAnswersNullAndANullColumnFailsTheWholeList) {
    Json added = ok("add_character", {{"name", "Ilse"}, {"role", "minor"}});
    ok("add_character", {{"name", "Jon"}, {"role", "minor"}});
    // Deleting an id that no row has is no error and answers null, just as a real deletion does.
    EXPECT_TRUE(ok("delete_character", {{"id", new_uuid()}}).is_null());
    EXPECT_TRUE(ok("delete_character", {{"id", added["id"]}}).is_null());
    EXPECT_EQ(names_of(ok("get_all_characters")), (std::vector<std::string>{"Jon"}));

    // The schema forbids NULL here, so a damaged row is made by rebuilding the table without the constraint.
    exec("PRAGMA foreign_keys = OFF; CREATE TABLE c2 AS SELECT * FROM characters; DROP TABLE characters; "
         "ALTER TABLE c2 RENAME TO characters; UPDATE characters SET description = NULL");
    // The read fails on the NULL instead of returning an empty text. The index in the message
    // counts columns from 0.
    Answer failed = call("get_all_characters");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message(), "Invalid project: Database error: Invalid column type Null at index: 4, name: description");
}

}  // namespace
}  // namespace pagora::testing
