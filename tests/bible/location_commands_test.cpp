/*
 * Checks the location commands and the lookup by name or alias. Most steps add a location, send a
 * full update and list again, with attention to the parent link: set, refused, cleared by an
 * update and released when the parent is deleted. The lookup test works on a direct connection,
 * and one test rebuilds the table by SQL to store nulls.
 */
#include "bible/bible_fixture.h"
#include "bible/entity_operations.h"

using pagora::bible::insert_location_row;
using pagora::bible::select_location_by_name;
using pagora::bible::update_location_row;
using pagora::db::Location;
using pagora::db::new_uuid;

namespace pagora::testing {
namespace {

using Json = json::Json;

class LocationCommands : public BibleTest {
protected:
    // The parent is left out on purpose. Tests add parentId themselves, because an update without
    // that key clears the parent.
    Json update_args(const std::string& id, const std::string& name) {
        return {{"id", id},         {"name", name},      {"aliases", "[]"},  {"locationType", "city"},
                {"description", "d"}, {"mood", "m"},     {"sensory", "s"},   {"history", "h"}};
    }
};

TEST_F(LocationCommands, NewLocationHasExactlyTheRecordKeys) {
    Json added = ok("add_location", {{"name", "Harbour"}});
    Json listed = ok("get_all_locations");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].dump(), added.dump());
    std::vector<std::string> keys;
    for (const auto& [key, value] : listed[0].items()) keys.push_back(key);
    // The keys are compared in order as well as by name, so a field that is added, dropped or
    // moved in the record fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "aliases", "parent_id", "location_type", "description",
                                              "mood", "sensory", "history", "featured_image"}));
    EXPECT_EQ(listed[0]["aliases"], "[]");
    EXPECT_TRUE(listed[0]["parent_id"].is_null());
}

TEST_F(LocationCommands, ParentsAreSetClearedAndReleasedOnDelete) {
    std::string city = ok("add_location", {{"name", "City"}})["id"];
    std::string street = ok("add_location", {{"name", "Street"}})["id"];
    Json args = update_args(street, "Street");
    args["parentId"] = city;
    ok("update_location", args);
    EXPECT_EQ(ok("get_all_locations")[1]["parent_id"], city);

    args["parentId"] = new_uuid();
    Answer refused = call("update_location", args);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message(), "Invalid project: Database error: FOREIGN KEY constraint failed");

    // Deleting the parent must not take the child with it. Street stays, its parent becomes null,
    // and the type set by the earlier update is unchanged.
    ok("delete_location", {{"id", city}});
    Json listed = ok("get_all_locations");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0]["parent_id"].is_null());
    EXPECT_EQ(listed[0]["location_type"], "city");

    // The assignment sends the arguments and also resets args, dropping the unknown parent set
    // above.
    ok("update_location", args = update_args(street, "Street"));
    args["parentId"] = street;
    ok("update_location", args);
    ok("update_location", update_args(street, "Lane"));  // no parentId key: top level again
    EXPECT_TRUE(ok("get_all_locations")[0]["parent_id"].is_null());
}

TEST_F(LocationCommands, NullAliasesAndImageReadAsDefaults) {
    std::string id = ok("add_location", {{"name", "Mill"}})["id"];
    // CREATE TABLE AS SELECT copies columns and rows but no constraints, so the rebuilt table
    // accepts nulls in both columns. Foreign keys are off so that dropping the old table does not
    // act on rows that refer to it.
    exec("PRAGMA foreign_keys = OFF; CREATE TABLE l2 AS SELECT * FROM locations; DROP TABLE locations; "
         "ALTER TABLE l2 RENAME TO locations; UPDATE locations SET aliases = NULL, featured_image = NULL");
    Json row = ok("get_all_locations")[0];
    EXPECT_EQ(row["aliases"], "[]");
    EXPECT_EQ(row["featured_image"], "");
}

TEST_F(LocationCommands, LookupFindsByNameOrAliasWithLiteralWildcards) {
    SQLite::Database connection = open_db();
    Location mill = insert_location_row(connection, "Old Mill");
    mill.aliases = R"(["The Ruin"])";
    update_location_row(connection, mill);
    insert_location_row(connection, "a_b");
    EXPECT_EQ(select_location_by_name(connection, "old mill")->id, mill.id);
    // Part of an alias is enough, in any letter case: "the r" finds "The Ruin".
    EXPECT_EQ(select_location_by_name(connection, "the r")->id, mill.id);
    EXPECT_FALSE(select_location_by_name(connection, "%"));
    // As a wildcard the percent sign would let "a%b" match "a_b", and a lone "%" would match every
    // name. Both must find nothing, while the underscore in "A_B" still matches itself.
    EXPECT_FALSE(select_location_by_name(connection, "a%b"));
    EXPECT_EQ(select_location_by_name(connection, "A_B")->name, "a_b");
}

}  // namespace
}  // namespace pagora::testing
