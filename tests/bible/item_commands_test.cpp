/*
 * Checks the item commands through the dispatcher and the name lookup through a direct connection.
 * Records are added, updated and listed again, with raw SQL used to build the scene an item refers
 * to and to store flag values the commands would not write. After a refused update the tests list
 * again to show that the row kept its earlier values.
 */
#include "bible/bible_fixture.h"
#include "bible/entity_operations.h"

using pagora::bible::insert_item_row;
using pagora::bible::select_item_by_name;
using pagora::db::new_uuid;

namespace pagora::testing {
namespace {

using Json = json::Json;

class ItemCommands : public BibleTest {
protected:
    /// A book, a chapter and one scene; answers the scene id.
    std::string add_scene() {
        // Books, chapters and scenes are inserted parent first, so each reference already has its
        // target when its statement runs.
        std::string book = new_uuid(), chapter = new_uuid(), scene = new_uuid();
        exec("INSERT INTO books (id) VALUES ('" + book + "'); INSERT INTO chapters (id, book_id) VALUES ('" + chapter +
             "', '" + book + "'); INSERT INTO scenes (id, chapter_id) VALUES ('" + scene + "', '" + chapter + "')");
        return scene;
    }
};

TEST_F(ItemCommands, AddUpdateAndListTheWholeRecord) {
    Json added = ok("add_item", {{"name", "Lantern"}});
    EXPECT_EQ(added["requires_resolution"], false);
    EXPECT_TRUE(added["introduced_in_scene_id"].is_null());
    // Comparing the dumped text holds the listed record to the same keys, values and value types
    // as the answer to the add.
    EXPECT_EQ(ok("get_all_items")[0].dump(), added.dump());

    std::string scene = add_scene();
    Json args = {{"id", added["id"]},   {"name", "Lantern"},       {"itemType", "tool"},
                 {"createdDate", "1890"}, {"description", "brass"}, {"provenance", "p"},
                 {"significance", "s"},   {"requiresResolution", true}, {"introducedInSceneId", scene}};
    ok("update_item", args);
    Json row = ok("get_all_items")[0];
    EXPECT_EQ(row["requires_resolution"], true);
    EXPECT_EQ(row["introduced_in_scene_id"], scene);
    EXPECT_TRUE(row["resolved_in_scene_id"].is_null());
    EXPECT_EQ(row["created_date"], "1890");

    // A flag given as a number is refused by the dispatcher; an unknown scene by the foreign key.
    args["requiresResolution"] = 1;
    Answer refused = call("update_item", args);
    EXPECT_FALSE(refused.ok);
    // The dispatcher refuses with a plain string, while command errors are objects with a type.
    // The check therefore shows which layer turned the number away.
    EXPECT_TRUE(refused.value.is_string()) << refused.value.dump();
    args["requiresResolution"] = false;
    args["resolvedInSceneId"] = new_uuid();
    EXPECT_EQ(call("update_item", args).message(), "Invalid project: Database error: FOREIGN KEY constraint failed");
    // The refused call carried false for the flag, so reading true proves that no part of it was
    // written.
    EXPECT_EQ(ok("get_all_items")[0]["requires_resolution"], true);

    // A stored 2 reads as true, but text in the flag column makes the whole listing fail, not just
    // that row. The delete afterwards still works, as it goes by id.
    exec("UPDATE items SET requires_resolution = 2");
    EXPECT_EQ(ok("get_all_items")[0]["requires_resolution"], true);
    exec("UPDATE items SET requires_resolution = 'yes'");
    EXPECT_FALSE(call("get_all_items").ok);
    ok("delete_item", {{"id", added["id"]}});
}

TEST_F(ItemCommands, LookupIgnoresAliasesAndEscapesWildcards) {
    SQLite::Database connection = open_db();
    insert_item_row(connection, "Key");
    EXPECT_EQ(select_item_by_name(connection, "KEY")->name, "Key");
    // An unescaped underscore in a LIKE pattern matches any one character, so "K_y" would find
    // "Key".
    EXPECT_FALSE(select_item_by_name(connection, "K_y"));
    EXPECT_FALSE(select_item_by_name(connection, "Lock"));
}

}  // namespace
}  // namespace pagora::testing
