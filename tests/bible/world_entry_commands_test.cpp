/*
 * Checks the world entry commands: the order in which entries are listed, and which featured image
 * paths an update accepts. Both tests work on a new project, and rely on the list read to see what
 * was stored.
 */
#include "bible/bible_fixture.h"
#include "bible/entity_operations.h"

using pagora::bible::select_world_entry_by_name;

namespace pagora::testing {
namespace {

using Json = json::Json;

class WorldEntryCommands : public BibleTest {};

// Entries are added out of order, so the list must be sorted by the command. An empty category
// sorts before any other, and the same name may occur in two categories.
TEST_F(WorldEntryCommands, ListsByCategoryThenName) {
    ok("add_world_entry", {{"name", "Runes"}, {"category", "magic"}});
    ok("add_world_entry", {{"name", "Feasts"}, {"category", "culture"}});
    ok("add_world_entry", {{"name", "Dances"}, {"category", "culture"}});
    Json added = ok("add_world_entry", {{"name", "Dances"}, {"category", ""}});
    EXPECT_EQ(added["content"], "");
    std::vector<std::string> order;
    for (const Json& entry : ok("get_all_world_entries")) {
        order.push_back(entry["category"].get<std::string>() + "/" + entry["name"].get<std::string>());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"/Dances", "culture/Dances", "culture/Feasts", "magic/Runes"}));
    SQLite::Database connection = open_db();
    EXPECT_EQ(select_world_entry_by_name(connection, "dances")->name, "Dances");
}

// An accepted path is a file name directly inside assets/entities/. Parent steps, subfolders,
// other folders, absolute paths, backslashes and a missing file name are refused as "invalid".
TEST_F(WorldEntryCommands, ImagePathIsWrittenOnlyInsideTheEntityFolder) {
    std::string id = ok("add_world_entry", {{"name", "Map"}, {"category", "map"}})["id"];
    Json args = {{"id", id}, {"name", "Map"}, {"category", "map"}, {"content", "north"},
                 {"featuredImage", "assets/entities/" + id + ".png"}};
    ok("update_world_entry", args);
    EXPECT_EQ(ok("get_all_world_entries")[0]["featured_image"], "assets/entities/" + id + ".png");

    for (const char* bad : {"/etc/passwd", "assets/entities/../../x.png", "assets/covers/a.png", "assets/entities/",
                            "assets/entities/a/b.png", "assets/entities/..", "assets\\entities\\a.png"}) {
        args["featuredImage"] = bad;
        Answer refused = call("update_world_entry", args);
        EXPECT_FALSE(refused.ok) << bad;
        EXPECT_EQ(refused.value["type"], "invalid") << bad;
    }
    // An empty path is allowed and removes the picture, while the content sent along with it is
    // kept.
    args["featuredImage"] = "";
    ok("update_world_entry", args);
    Json row = ok("get_all_world_entries")[0];
    EXPECT_EQ(row["featured_image"], "");
    EXPECT_EQ(row["content"], "north");
    ok("delete_world_entry", {{"id", id}});
    EXPECT_EQ(ok("get_all_world_entries"), Json::array());
}

}  // namespace
}  // namespace pagora::testing
