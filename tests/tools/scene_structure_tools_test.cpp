/*
 * Exercises the scene and chapter structure tools from end to end: reordering, deletion and
 * chapter creation. The fixture builds the books, keeps their ids in fields and registers the
 * commands; tests then call tools by name through tool(), which returns the JSON answer, and
 * confirm the effect with ids_of or a direct query. Steps inside a test depend on the steps before
 * them, because scene numbers and counts follow the current state of the chapter.
 */
#include <gtest/gtest.h>

#include "support/command_calls.h"
#include "tools/proposal_commands.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/manuscript_rows.h"

using pagora::providers::ProviderToolCall;

namespace pagora::workspace::testing {
namespace {

using json::Json;

/// The book "Saga" with "Arrival" (three scenes, s1 s2 s3 by position) and "The Garden" (one scene),
/// and a second book "Sequel"; tools run through `execute_tool_call`.
class StructureTools : public ManuscriptTest, protected pagora::testing::CommandCalls {
protected:
    // The base SetUp has to run first, since the inserts below need its database.
    void SetUp() override {
        ManuscriptTest::SetUp();
        book = insert_book_row(*db, "Saga").book.id;
        sequel = insert_book_row(*db, "Sequel").book.id;
        // The new book already has one regular chapter, which is taken over and renamed. With The
        // Garden inserted earlier, this query would match two chapters.
        arrival = value("SELECT id FROM chapters WHERE book_id = '" + book + "' AND chapter_type = 'regular'");
        db->exec("UPDATE chapters SET name = 'Arrival' WHERE id = '" + arrival + "'");
        // The chapter starts with one scene, so two more make three.
        insert_scene_row(*db, arrival);
        insert_scene_row(*db, arrival);
        garden = insert_chapter_row(*db, book, "The Garden", "regular").chapter.id;
        scenes = ids_of(arrival);
        tools::register_proposal_commands(registry);
        project_for_calls = project_id;
    }

    // Sends one tool call through the command registry. The selected book is a field beside the
    // arguments, and with_book set to false drops it to imitate a call with no book selected.
    // Refusals are returned too, so callers have to look at the success field or the message.
    Json tool(const std::string& name, const Json& arguments, bool with_book = true) {
        Json args{{"toolName", name}, {"arguments", arguments}};
        if (with_book) args["bookId"] = book;
        return ok("execute_tool_call", args);
    }

    /// The live scene ids of a chapter by position.
    std::vector<std::string> ids_of(const std::string& chapter_id) {
        // Deleted scenes keep their rows, so without the deleted_at filter they would still show
        // up in the order.
        SQLite::Statement query(*db, "SELECT id FROM scenes WHERE chapter_id = ?1 AND deleted_at IS NULL ORDER BY sort_order");
        query.bind(1, chapter_id);
        std::vector<std::string> out;
        while (query.executeStep()) out.push_back(query.getColumn(0).getString());
        return out;
    }

    // Ids of the rows made in SetUp: two books, then two chapters of the first book.
    std::string book, sequel, arrival, garden;
    // Arrival's scene ids in their starting order. The list is not refreshed after a tool call, so
    // scenes[0] stays the scene that was first at the beginning.
    std::vector<std::string> scenes;
};

TEST_F(StructureTools, ReorderWithinTheChapter) {
    // Asking for position 99 in a chapter of three is accepted and means last place, giving s2 s3
    // s1. The answer echoes 99, not the place actually taken.
    Json result = tool("reorder_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"target_position", 99}});
    EXPECT_EQ(result["message"], "Moved scene 1 to position 99 in 'Arrival'");
    EXPECT_EQ(result["entity_type"], "scene");
    EXPECT_EQ(result["entity_id"], scenes[0]);
    EXPECT_EQ(ids_of(arrival), (std::vector<std::string>{scenes[1], scenes[2], scenes[0]}));

    // The same name in other capitals stays within the chapter.
    result = tool("reorder_scene", {{"chapter_name", "Arrival"}, {"scene_number", 3}, {"target_position", 1},
                                    {"target_chapter_name", "arrival"}});
    // Scene 3 is now the one moved a moment ago, so sending it to position 1 undoes that move.
    EXPECT_EQ(result["message"], "Moved scene 3 to position 1 in 'Arrival'");
    EXPECT_EQ(ids_of(arrival), scenes);
}

TEST_F(StructureTools, ReorderIntoAnotherChapter) {
    // A move may not empty the chapter it takes from, and The Garden has only one scene.
    EXPECT_EQ(tool("reorder_scene", {{"chapter_name", "The Garden"}, {"scene_number", 1}, {"target_position", 1},
                                     {"target_chapter_name", "Arrival"}})["message"],
              "Cannot move the last scene out of a chapter");

    // Another name for the same chapter takes the cross-chapter branch.
    Json result = tool("reorder_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"target_position", 2},
                                         {"target_chapter_name", "Chapter 1"}});
    // Both names in the message are the stored chapter name, though the target was given by
    // number. The scene is removed before it is inserted: s2 s3 remain, and position 2 gives s2 s1
    // s3. Counting the place while s1 was still in the list could put it elsewhere.
    EXPECT_EQ(result["message"], "Moved scene 1 from 'Arrival' to position 2 in 'Arrival'");
    EXPECT_EQ(ids_of(arrival), (std::vector<std::string>{scenes[1], scenes[0], scenes[2]}));

    // Chapters can be given as a bare number or by part of their name. Scene 2 of Arrival is s1 by
    // now, because of the move just above.
    result = tool("reorder_scene", {{"chapter_name", "1"}, {"scene_number", 2}, {"target_position", 1},
                                    {"target_chapter_name", "garden"}});
    EXPECT_EQ(result["message"], "Moved scene 2 from 'Arrival' to position 1 in 'The Garden'");
    // Position 1 puts the newcomer ahead of the scene The Garden already had.
    EXPECT_EQ(ids_of(garden).front(), scenes[0]);
    EXPECT_EQ(ids_of(arrival).size(), 2u);

    // One refused request and the exact message it should produce.
    struct Case {
        Json arguments;
        std::string message;
    };
    // The order of the test matters here. The Garden gained a scene above, so the first case names
    // a real scene and gets as far as the unknown target, while Arrival's count has dropped from
    // three to two. Position 0 is reported as a required field that was not supplied, since
    // positions start at 1.
    const Case failures[] = {
        {{{"chapter_name", "The Garden"}, {"scene_number", 2}, {"target_position", 1}, {"target_chapter_name", "Nowhere"}},
         "Target chapter 'Nowhere' not found"},
        {{{"chapter_name", "Nowhere"}, {"scene_number", 1}, {"target_position", 1}}, "Chapter 'Nowhere' not found"},
        {{{"chapter_name", "Arrival"}, {"scene_number", 5}, {"target_position", 1}}, "Scene 5 not found in 'Arrival' (has 2 scenes)"},
        {{{"chapter_name", "Arrival"}, {"scene_number", 1}, {"target_position", 0}},
         "Missing required fields: chapter_name, scene_number, target_position"},
    };
    for (const Case& test : failures) {
        result = tool("reorder_scene", test.arguments);
        EXPECT_FALSE(result["success"].get<bool>());
        EXPECT_EQ(result["message"], test.message) << test.arguments.dump();
    }
}

// Checks that a move is all or nothing. The wanted order is s3 s1 s2; s3 is renumbered first, then
// the trigger aborts the update of s1.
TEST_F(StructureTools, AReorderThatFailsPartWayKeepsTheOldOrder) {
    // The second renumbered scene refuses its update.
    db->exec("CREATE TRIGGER refuse BEFORE UPDATE OF sort_order ON scenes WHEN NEW.id = '" + scenes[0] +
             "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // This call skips the command layer, so the selected book is handed over in the context.
    tools::ToolContext context{book, std::nullopt, root};
    tools::ToolResult result = tools::execute_write_tool(
        *db, ProviderToolCall{"c", "reorder_scene", {{"chapter_name", "Arrival"}, {"scene_number", 3}, {"target_position", 1}}},
        context);
    EXPECT_FALSE(result.success);
    // Finding the trigger's word in the message proves that the move got as far as the blocked
    // update.
    EXPECT_NE(result.message.find("refused"), std::string::npos) << result.message;
    EXPECT_EQ(ids_of(arrival), scenes);
    // The stored numbers must be back as well. If the write to s3 had stayed, two scenes would
    // share 0 and the list would read 0,0,1.
    EXPECT_EQ(value("SELECT group_concat(sort_order) FROM (SELECT sort_order FROM scenes WHERE chapter_id = '" + arrival +
                    "' ORDER BY sort_order)"),
              "0,1,2");
}

TEST_F(StructureTools, DeleteScene) {
    Json result = tool("delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", 2}});
    EXPECT_EQ(result["message"], "Deleted scene 2 from 'Arrival'");
    EXPECT_EQ(result["entity_id"], scenes[1]);
    EXPECT_EQ(ids_of(arrival), (std::vector<std::string>{scenes[0], scenes[2]}));
    // The scene is marked as deleted rather than removed, so its row can still be found by id.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE id = '" + scenes[1] + "' AND deleted_at IS NOT NULL"), 1);

    // The last live scene of a chapter cannot be deleted, the same limit that moves obey.
    EXPECT_EQ(tool("delete_scene", {{"chapter_name", "The Garden"}, {"scene_number", 1}})["message"],
              "Cannot delete the last scene in a chapter");
    // Zero is not looked up as a scene number; it fails the check for required fields.
    EXPECT_EQ(tool("delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", 0}})["message"],
              "Missing required fields: chapter_name, scene_number");
    // After the deletion the old scene 3 is number 2, so 3 is out of range and the count in the
    // message is 2.
    EXPECT_EQ(tool("delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", 3}})["message"],
              "Scene 3 not found in 'Arrival' (has 2 scenes)");
}

TEST_F(StructureTools, CreateChapterFindsItsBook) {
    // Lists a book's chapters in order, joined with slashes. Sorting happens in the inner query
    // because group_concat joins rows as they reach it.
    auto chapters_of = [&](const std::string& book_id) {
        return value("SELECT group_concat(name, '/') FROM (SELECT name FROM chapters WHERE book_id = '" + book_id +
                     "' ORDER BY sort_order)");
    };
    // With neither book_name nor book_id, the chapter goes at the end of the selected book.
    Json result = tool("create_chapter", {{"title", "The Storm"}});
    EXPECT_EQ(result["message"], "Created chapter 'The Storm'");
    EXPECT_EQ(result["entity_type"], "chapter");
    EXPECT_EQ(result["entity_name"], "The Storm");
    EXPECT_EQ(chapters_of(book), "Book Pages/Arrival/The Garden/The Storm");
    // The chapter is created together with one scene.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE chapter_id = '" + result["entity_id"].get<std::string>() + "'"), 1);

    // The first two reach Sequel, by number and by part of the name. The third matches no book and
    // lands in the selected Saga. The last gives Sequel's id with Saga's name, and the id decides.
    tool("create_chapter", {{"title", "Two"}, {"book_name", "Book 2"}});
    tool("create_chapter", {{"title", "Seq"}, {"book_name", "sequ"}});
    tool("create_chapter", {{"title", "Fallback"}, {"book_name", "No such book"}});
    tool("create_chapter", {{"title", "By id"}, {"book_id", sequel}, {"book_name", "Saga"}});
    EXPECT_EQ(chapters_of(sequel), "Book Pages/Chapter 1/Two/Seq/By id");
    EXPECT_EQ(chapters_of(book), "Book Pages/Arrival/The Garden/The Storm/Fallback");

    // Without a selected book or any argument that names one, the tool refuses instead of picking
    // a book itself.
    EXPECT_EQ(tool("create_chapter", {{"title", "Lost"}}, false)["message"],
              "Could not determine which book to add the chapter to. Specify a book_name or ensure a book is selected.");
    // An id is used as given, so a bad one reaches the database and fails there, even though a
    // selected book was sent along.
    result = tool("create_chapter", {{"title", "Lost"}, {"book_id", "missing"}});
    EXPECT_FALSE(result["success"].get<bool>());
    EXPECT_TRUE(result["message"].get<std::string>().starts_with("Database error: ")) << result.dump();
}

}  // namespace
}  // namespace pagora::workspace::testing
