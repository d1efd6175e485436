/*
 * Checks what a preview does to the database and what accepting it does afterwards. The preview
 * runs the operations inside a savepoint and rolls them back, so the rows stay as they were until
 * apply_outline_preview receives the same operations. The last test swaps in its own run function
 * to make that rollback fail.
 */
#include <gtest/gtest.h>

#include "tools/outline_preview.h"
#include "tools/outline_preview_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::workspace::testing {
namespace {

using json::Json;

TEST_F(OutlinePreview, AcceptingThePreviewMakesTheChange) {
    Json operations = Json::array({Json{{"action", "add_chapter"}, {"chapter_name", "The Storm"}}});
    Json preview = manage_outline(Json{{"operations", operations}});
    ASSERT_TRUE(preview["success"].get<bool>());
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE name = 'The Storm'"), 0);
    // The book and operations come from the preview's own answer, which shows that the answer
    // alone is enough to make the change.
    ok("apply_outline_preview", Json{{"bookId", preview["data"]["book_id"]}, {"operations", preview["data"]["operations"]}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE name = 'The Storm' AND book_id = '" + book + "'"), 1);
}

TEST_F(OutlinePreview, ReorderedChaptersAreUnchangedEntriesInTheNewOrder) {
    tools::ToolResult result = tools::preview_outline_operations(
        *db, {{"operations", {{{"action", "reorder_chapter"}, {"chapter_name", "The Garden"}, {"position", 1}}}}}, book);
    // An assertion, because the loop below dereferences the optional.
    ASSERT_TRUE(result.data) << result.message;
    std::string entries;
    for (const Json& chapter : (*result.data)["chapters"]) {
        entries += chapter["name"].get<std::string>() + ":" + chapter["change"].get<std::string>() + " ";
    }
    // Position 1 puts The Garden straight after Book Pages. A move alone does not mark a chapter
    // as changed; only the order of the entries shows it.
    EXPECT_EQ(entries, "Book Pages:unchanged The Garden:unchanged Arrival:unchanged ");
    // OFFSET 1 reads the second chapter, which is still Arrival in the stored order.
    EXPECT_EQ(value("SELECT name FROM chapters WHERE book_id = '" + book + "' ORDER BY sort_order LIMIT 1 OFFSET 1"), "Arrival");
}

TEST_F(OutlinePreview, ARollbackThatFailsUndoesTheWholeTransaction) {
    const std::string before = database_dump();
    // With an outer transaction open, releasing the savepoint keeps the new chapter pending;
    // without one, the release would commit it.
    db->exec("BEGIN");
    // A run that ends the savepoint itself: the rollback to it then fails.
    auto releasing = [](SQLite::Database& connection, const std::string& book_id, const std::vector<Json>& operations) {
        tools::OutlineOperationsOutcome outcome = tools::apply_outline_operation(connection, book_id, operations);
        // The name has to match the savepoint the preview opens, or this statement itself would
        // fail.
        connection.exec("RELEASE SAVEPOINT outline_preview");
        return outcome;
    };
    JsonValue arguments{{"operations", {{{"action", "add_chapter"}, {"chapter_name", "The Storm"}}}}};
    tools::ToolResult result = tools::preview_outline_operations(*db, arguments, book, releasing);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message.starts_with("Failed to roll back the outline preview: ")) << result.message;
    // SQLite is back in autocommit mode only when no transaction is open, so the outer BEGIN has
    // been undone too.
    EXPECT_TRUE(db->getHandle() && sqlite3_get_autocommit(db->getHandle()));
    EXPECT_EQ(database_dump(), before);
}

}  // namespace
}  // namespace pagora::workspace::testing
