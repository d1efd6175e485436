/*
 * Drives scene deletion and chapter creation through the tool command and checks both the JSON
 * answer and the rows left in the database. Each test starts from the fixture's freshly built
 * books. Calls within a test build on one another: a deletion changes the scene count a later
 * message reports, and each created chapter lengthens the list compared afterwards.
 */
#include <gtest/gtest.h>

#include "support/command_calls.h"
#include "workspace/manuscript_fixture.h"
#include "tools/scene_structure_tools_fixture.h"

namespace pagora::workspace::testing {
namespace {

using json::Json;

TEST_F(StructureTools, DeleteScene) {
    Json result = tool("delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", 2}});
    EXPECT_EQ(result["message"], "Deleted scene 2 from 'Arrival'");
    EXPECT_EQ(result["entity_id"], scenes[1]);
    EXPECT_EQ(ids_of(arrival), (std::vector<std::string>{scenes[0], scenes[2]}));
    // Deletion only stamps deleted_at. The row survives, and ids_of hides it by filtering on that
    // column.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE id = '" + scenes[1] + "' AND deleted_at IS NOT NULL"), 1);

    // The Garden has a single scene, so this deletion would leave the chapter empty and is
    // refused.
    EXPECT_EQ(tool("delete_scene", {{"chapter_name", "The Garden"}, {"scene_number", 1}})["message"],
              "Cannot delete the last scene in a chapter");
    // Scene numbers start at 1, and a 0 is answered as though the field had not been given.
    EXPECT_EQ(tool("delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", 0}})["message"],
              "Missing required fields: chapter_name, scene_number");
    // Number 3 existed before the deletion above. Numbering covers live scenes only, so two
    // remain.
    EXPECT_EQ(tool("delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", 3}})["message"],
              "Scene 3 not found in 'Arrival' (has 2 scenes)");
}

TEST_F(StructureTools, CreateChapterFindsItsBook) {
    // The inner query sorts first so that the names are joined in sort_order.
    auto chapters_of = [&](const std::string& book_id) {
        return value("SELECT group_concat(name, '/') FROM (SELECT name FROM chapters WHERE book_id = '" + book_id +
                     "' ORDER BY sort_order)");
    };
    Json result = tool("create_chapter", {{"title", "The Storm"}});
    EXPECT_EQ(result["message"], "Created chapter 'The Storm'");
    EXPECT_EQ(result["entity_type"], "chapter");
    EXPECT_EQ(result["entity_name"], "The Storm");
    EXPECT_EQ(chapters_of(book), "Book Pages/Arrival/The Garden/The Storm");
    // A new chapter comes with one scene already in it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE chapter_id = '" + result["entity_id"].get<std::string>() + "'"), 1);

    // Four ways to pick the book: "Book 2" finds Sequel by its number, "sequ" by part of its name
    // in other capitals, an unknown name falls back to the selected book, and book_id wins over a
    // conflicting book_name.
    tool("create_chapter", {{"title", "Two"}, {"book_name", "Book 2"}});
    tool("create_chapter", {{"title", "Seq"}, {"book_name", "sequ"}});
    tool("create_chapter", {{"title", "Fallback"}, {"book_name", "No such book"}});
    tool("create_chapter", {{"title", "By id"}, {"book_id", sequel}, {"book_name", "Saga"}});
    EXPECT_EQ(chapters_of(sequel), "Book Pages/Chapter 1/Two/Seq/By id");
    EXPECT_EQ(chapters_of(book), "Book Pages/Arrival/The Garden/The Storm/Fallback");

    // Passing false leaves out the selected book, so there is nothing to fall back on.
    EXPECT_EQ(tool("create_chapter", {{"title", "Lost"}}, false)["message"],
              "Could not determine which book to add the chapter to. Specify a book_name or ensure a book is selected.");
    // An unknown book_id does not fall back to the selected book, unlike an unknown name; the
    // insert fails in the database instead.
    result = tool("create_chapter", {{"title", "Lost"}, {"book_id", "missing"}});
    EXPECT_FALSE(result["success"].get<bool>());
    EXPECT_TRUE(result["message"].get<std::string>().starts_with("Database error: ")) << result.dump();
}

}  // namespace
}  // namespace pagora::workspace::testing
