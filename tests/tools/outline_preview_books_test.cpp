/*
 * Checks how an outline preview picks its book and which requests it refuses before running any
 * operation. The refusals go through the manage_outline command, while the other tests call
 * preview_outline_operations or resolve_book_id directly, so they can choose the current book
 * themselves. The lookups rest on the fixture's two books, Saga first and Sequel second; a book
 * inserted later takes the next number.
 */
#include <gtest/gtest.h>

#include "tools/outline_preview.h"
#include "tools/outline_preview_fixture.h"
#include "workspace/manuscript_rows.h"

using pagora::providers::JsonValue;

namespace pagora::workspace::testing {
namespace {

using json::Json;

TEST_F(OutlinePreview, FailuresBeforeTheRun) {
    struct Case {
        Json arguments;
        std::string message;
    };
    // The unknown action fly in the last two cases is not what gets reported, because the book is
    // looked up before the operations run. Book 3 is one past the fixture's two books.
    const Case cases[] = {
        {Json::object(), "Missing required field: operations"},
        {Json{{"operations", "add"}}, "Missing required field: operations"},
        {Json{{"operations", Json::array()}}, "Operations array is empty"},
        {Json{{"operations", Json::array({Json{{"action", "fly"}}})}, {"book_name", "Book 3"}}, "Book 'Book 3' not found"},
        {Json{{"operations", Json::array({Json{{"action", "fly"}}})}, {"book_name", "50%"}}, "Book '50%' not found"},
    };
    for (const Case& test : cases) {
        Json result = manage_outline(test.arguments);
        EXPECT_FALSE(result["success"].get<bool>());
        EXPECT_EQ(result["message"], test.message) << test.arguments.dump();
        EXPECT_TRUE(result["data"].is_null());
    }
}

TEST_F(OutlinePreview, TheBookComesFromItsNameTheCurrentBookOrTheFirstBook) {
    JsonValue operations = JsonValue::array({JsonValue{{"action", "fly"}}});
    auto book_of = [&](const JsonValue& arguments, std::optional<std::string> current) {
        tools::ToolResult result = tools::preview_outline_operations(*db, arguments, current);
        // An operation that fails does not fail the preview, so success is expected although fly
        // is unknown.
        EXPECT_TRUE(result.success) << result.message;
        return result.data ? (*result.data)["book_id"].get<std::string>() : std::string();
    };
    EXPECT_EQ(book_of({{"operations", operations}, {"book_name", "Book 2"}}, book), sequel);
    EXPECT_EQ(book_of({{"operations", operations}, {"book_name", "SEQ"}}, book), sequel);
    EXPECT_EQ(book_of({{"operations", operations}, {"book_name", ""}}, sequel), sequel);
    // A book_name that is not a string counts as absent, and without a current book the first one
    // is taken.
    EXPECT_EQ(book_of({{"operations", operations}, {"book_name", 7}}, std::nullopt), book);
    // The current book's id is passed through without a lookup, so even an id with no row comes
    // back.
    EXPECT_EQ(book_of({{"operations", operations}}, std::string("unchecked")), "unchecked");

    // Every operation failed: the second closing sentence.
    tools::ToolResult result = tools::preview_outline_operations(*db, {{"operations", operations}}, book);
    EXPECT_EQ(result.message,
              "0 outline operations: 1 error\n\nUnknown action: fly\n\nPreview shown on the workspace board. The user "
              "can review and accept or dismiss the changes, or ask you for tweaks.");
    EXPECT_EQ(result.entity_type, std::optional<std::string>("outline_preview"));

    // Comes last because the checks above need the rows.
    db->exec("DELETE FROM books");
    EXPECT_EQ(tools::preview_outline_operations(*db, {{"operations", operations}}, std::nullopt).message,
              "No books found in project");
}

TEST_F(OutlinePreview, ResolveBookIdEscapesLikePatterns) {
    std::string percent = insert_book_row(*db, "100% Done").book.id;
    db->exec("UPDATE books SET name = 'a_b' WHERE id = '" + sequel + "'");
    EXPECT_EQ(tools::resolve_book_id(*db, "saga"), std::optional<std::string>(book));
    EXPECT_EQ(tools::resolve_book_id(*db, "book3"), std::optional<std::string>(percent));
    // A leading number beats a name match: 0 also occurs in "100% Done", yet the first book is
    // returned.
    EXPECT_EQ(tools::resolve_book_id(*db, "0"), std::optional<std::string>(book));
    EXPECT_EQ(tools::resolve_book_id(*db, "% d"), std::optional<std::string>(percent));
    EXPECT_EQ(tools::resolve_book_id(*db, "0% d"), std::optional<std::string>(book));  // the number 0
    // As LIKE wildcards, % and _ would match Saga too; taken literally, each occurs in just one
    // name.
    EXPECT_EQ(tools::resolve_book_id(*db, "%"), std::optional<std::string>(percent));
    EXPECT_EQ(tools::resolve_book_id(*db, "_"), std::optional<std::string>(sequel));
    EXPECT_EQ(tools::resolve_book_id(*db, "s_ga"), std::nullopt);
    EXPECT_EQ(tools::resolve_book_id(*db, "\\"), std::nullopt);
    // The number is beyond the 64-bit range and gives no book rather than an error.
    EXPECT_EQ(tools::resolve_book_id(*db, "Book 99999999999999999999"), std::nullopt);

    // Names are lower-cased as fully as the model's text, not only in ASCII.
    std::string summer = insert_book_row(*db, "\xC3\x89T\xC3\x89 INDIEN").book.id;
    // In UTF-8 the bytes C3 89 are É and C3 A9 are é. SQLite's LIKE folds only ASCII letters by
    // default, so these matches need fuller folding.
    EXPECT_EQ(tools::resolve_book_id(*db, "\xC3\x89t\xC3\xA9 indien"), std::optional<std::string>(summer));
    EXPECT_EQ(tools::resolve_book_id(*db, "\xC3\xA9t\xC3\xA9"), std::optional<std::string>(summer));
}

}  // namespace
}  // namespace pagora::workspace::testing
