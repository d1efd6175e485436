/*
 * Checks where accepted images end up: the stored file, the path written to the entity's row, and
 * the files left in the image folder. One test follows a single character through replacing and
 * deleting its image, another repeats the upload for the other entity kinds, and the last covers
 * the project's base folder.
 */
#include "bible/bible_fixture.h"
#include "bible/entity_images_fixture.h"

namespace pagora::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(EntityImages, StoresOneFileUnderTheIdWithALowerCaseExtension) {

    // 2,097,152 bytes are exactly 2 × 1,048,576, so a file right at the 2 MB limit is still
    // accepted.
    EXPECT_EQ(upload(source("Photo.JPG", 2'097'152)).value, "assets/entities/" + character + ".jpg");
    EXPECT_EQ(image_files(), std::vector<std::string>{character + ".jpg"});
    EXPECT_EQ(stored_image(), "assets/entities/" + character + ".jpg");

    // The new extension gives a different file name, so the old .jpg has to be removed rather than
    // overwritten.
    EXPECT_EQ(upload(source("next.png", 20)).value, "assets/entities/" + character + ".png");
    EXPECT_EQ(image_files(), std::vector<std::string>{character + ".png"});
    EXPECT_EQ(stored_image(), "assets/entities/" + character + ".png");

    // Picking the current image again keeps it.
    fs::path current = working_dir / "assets" / "entities" / (character + ".png");
    // Source and target are the same file here; clearing old images before copying would destroy
    // it, which the size check of 20 bytes would reveal.
    EXPECT_TRUE(upload(current.string()).ok);
    EXPECT_EQ(fs::file_size(current), 20u);
    EXPECT_EQ(image_files(), std::vector<std::string>{character + ".png"});

    EXPECT_TRUE(ok("delete_entity_image", {{"entityType", "character"}, {"entityId", character}}).is_null());
    EXPECT_EQ(image_files(), std::vector<std::string>{});
    EXPECT_EQ(stored_image(), "");
    // Deleting again, with no image left, also answers null.
    EXPECT_TRUE(ok("delete_entity_image", {{"entityType", "character"}, {"entityId", character}}).is_null());
}

TEST_F(EntityImages, EveryEntityKindHasItsTable) {
    std::string location = ok("add_location", {{"name", "Mill"}})["id"];
    std::string item = ok("add_item", {{"name", "Key"}})["id"];
    std::string world = ok("add_world_entry", {{"name", "Runes"}, {"category", "magic"}})["id"];
    // One picked file serves three uploads, so an upload must leave its source in place.
    std::string picked = source("p.webp", 5);
    EXPECT_TRUE(upload(picked, "location", location).ok);
    EXPECT_TRUE(upload(picked, "item", item).ok);
    EXPECT_TRUE(upload(picked, "world_entry", world).ok);
    EXPECT_EQ(ok("get_all_locations")[0]["featured_image"], "assets/entities/" + location + ".webp");
    EXPECT_EQ(ok("get_all_items")[0]["featured_image"], "assets/entities/" + item + ".webp");
    EXPECT_EQ(ok("get_all_world_entries")[0]["featured_image"], "assets/entities/" + world + ".webp");

    // The kind is spelled "world_entry"; the refused "world" leaves all three stored files alone.
    Answer refused = call("delete_entity_image", {{"entityType", "world"}, {"entityId", world}});
    EXPECT_EQ(refused.message(), "Invalid project: Unknown entity type: world");
    EXPECT_EQ(image_files().size(), 3u);
}

TEST_F(EntityImages, BaseDirIsAnsweredWithoutTheFolder) {
    EXPECT_EQ(ok("get_project_base_dir"), working_dir.string());
    // The path is answered even when the folder is gone, but a project id that climbs out of its
    // parent folder is refused.
    std::filesystem::remove_all(working_dir);
    EXPECT_EQ(ok("get_project_base_dir"), working_dir.string());
    EXPECT_EQ(call("get_project_base_dir", {{"projectId", "../elsewhere"}}).value["type"], "invalid");
}

}  // namespace
}  // namespace pagora::testing
