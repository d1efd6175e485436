/*
 * Checks how write_scene picks a chapter, turns names into row ids and stores the new scene. The
 * calls go through the fixture's command wrapper, and the id a call returns is then used to read
 * the row and the prose file. The scene count at the end relies on the calls before it, so adding
 * or removing a successful write changes it.
 */
#include <gtest/gtest.h>

#include "bible/entity_operations.h"
#include "support/command_calls.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/manuscript_rows.h"
#include "tools/prose_tools_fixture.h"

using pagora::bible::insert_character_row;
using pagora::bible::insert_item_row;
using pagora::bible::insert_location_row;

namespace pagora::workspace::testing {
namespace {

using json::Json;

TEST_F(ProseTools, WriteSceneAddsTheSceneLastWithItsNamesResolved) {
    std::string mara = insert_character_row(*db, "Mara", "protagonist").id;
    std::string tom = insert_character_row(*db, "Tom", "supporting").id;
    std::string mill = insert_location_row(*db, "The Mill").id;
    std::string key = insert_item_row(*db, "Key").id;
    // This makes two scenes in the chapter, so counting from zero the new one is last at 2,
    // although the call passes position 1.
    insert_scene_row(*db, chapter);

    Json result = tool("write_scene", {{"chapter_name", "Arrival"}, {"content", "Dawn \xE2\x80\x94 rain."},
                                       {"characters", {"Mara", "mara", "Nobody", 5}}, {"pov_character", "Tom"},
                                       {"items", {"key"}}, {"location", "the mill"}, {"synopsis", "Morning"},
                                       {"scene_type", "action"}, {"position", 1}});
    ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
    std::string added = result["entity_id"];
    // The length is in bytes: Dawn and a space take 5, the dash 3, the next space 1 and the rest
    // 5, which gives 14 where a reader would count 12.
    EXPECT_EQ(result["message"], "Created new scene in 'Arrival' with 14 characters of prose (marked as ai_updated)");
    EXPECT_EQ(result["data"].dump(), R"({"chapter_name":"Arrival","manuscript_path":"manuscripts/)" + added +
                                         R"(.md","status":"ai_updated"})");
    EXPECT_EQ(column("sort_order", added), "2");
    // Mara and mara give one id, Nobody and the number 5 are dropped without failing the call, and
    // the point-of-view character is added though the list doesn't name him.
    EXPECT_EQ(column("character_ids", added), "[\"" + mara + "\",\"" + tom + "\"]");
    EXPECT_EQ(column("pov_character_id", added), tom);
    EXPECT_EQ(column("item_ids", added), "[\"" + key + "\"]");
    EXPECT_EQ(column("location_id", added), mill);
    EXPECT_EQ(value("SELECT synopsis || '|' || synopsis_stale || '|' || status || '|' || scene_type || '|' || "
                    "event_position || '|' || tags || '|' || outline_notes || '|' || word_count FROM scenes WHERE id = '" +
                    added + "'"),
              "Morning|0|ai_updated|action|during|[]||2");  // the dash is no word
    EXPECT_EQ(file_of(added), "<p>" + std::string(kAi) + "Dawn \xE2\x80\x94 rain.</span></p>");
}

TEST_F(ProseTools, WriteSceneFindsItsChapter) {
    // Without chapter_name: the chapter of the author's scene.
    Json result = tool("write_scene", {{"content", "x"}}, scene);
    EXPECT_EQ(result["data"]["chapter_name"], "Arrival");
    // Fields left out are stored as the word none and an empty list, not as NULL, which would make
    // the joined value NULL.
    EXPECT_EQ(value("SELECT scene_type || '|' || character_ids FROM scenes WHERE id = '" + result["entity_id"].get<std::string>() + "'"),
              "none|[]");
    // A name that resolves to nothing never falls back to it; no current chapter fails alike.
    const std::string message = "Could not determine which chapter to add the scene to. Specify a chapter_name.";
    EXPECT_EQ(tool("write_scene", {{"chapter_name", "Nowhere"}, {"content", "x"}}, scene)["message"], message);
    EXPECT_EQ(tool("write_scene", {{"content", "x"}})["message"], message);
    EXPECT_EQ(tool("write_scene", {{"chapter_name", "Arrival"}})["message"], "Missing required field: content");
    // Only spaces: passes the test and writes an empty file.
    result = tool("write_scene", {{"chapter_name", "Arrival"}, {"content", "   "}});
    ASSERT_TRUE(result["success"].get<bool>());
    EXPECT_EQ(file_of(result["entity_id"]), "");
    // The fixture's scene plus the two successful writes make 3; the refused calls added no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE chapter_id = '" + chapter + "'"), 3);
}

}  // namespace
}  // namespace pagora::workspace::testing
