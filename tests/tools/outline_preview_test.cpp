/*
 * Tests outline previews from request to answer, with the sample project and comparison helpers
 * defined alongside. Each test starts from a freshly filled database, then either sends a
 * manage_outline command or calls the preview functions directly to control the current book or
 * the run function. The recurring check is that a preview reports the new outline while the stored
 * rows stay the same. Golden files hold the full answers, with ids numbered so that runs agree.
 */
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "support/command_calls.h"
#include "tools/outline_preview.h"
#include "tools/proposal_commands.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/manuscript_rows.h"

using pagora::providers::JsonValue;

namespace pagora::workspace::testing {
namespace {

namespace fs = std::filesystem;
using json::Json;

// Tests for 36 characters in the 8-4-4-4-12 layout, with dashes at offsets 8, 13, 18 and 23. Hex
// letters must be lower case.
bool is_uuid_at(const std::string& text, std::size_t at) {
    // Near the end of the text there may be fewer than 36 characters left, and the loop reads all
    // of them without a check of its own.
    if (at + 36 > text.size()) return false;
    for (std::size_t index = 0; index < 36; ++index) {
        char byte = text[at + index];
        bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? byte != '-' : !((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f'))) return false;
    }
    return true;
}

/// Every UUID as "<id N>", numbered by first appearance, so that runs compare.
std::string without_ids(const std::string& text) {
    // Lives for one call, so the numbering starts at 1 again for each text.
    std::map<std::string, int> numbers;
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (is_uuid_at(text, at)) {
            // The argument is computed before the entry is added, so an empty map gives 1. For an
            // id seen before, emplace keeps the old entry and its number is reused, which
            // preserves which ids were equal.
            auto [entry, added] = numbers.emplace(text.substr(at, 36), static_cast<int>(numbers.size()) + 1);
            out += "<id " + std::to_string(entry->second) + ">";
            // Skips the whole id, so none of its characters are copied or tested again.
            at += 36;
        } else {
            out.push_back(text[at++]);
        }
    }
    return out;
}

/// Compares with tests/fixtures/tools/outline_preview/<name> byte for byte; PAGORA_REGENERATE_GOLDEN=1
/// rewrites it.
void expect_golden(const std::string& name, const std::string& text) {
    fs::path path = fs::path(PAGORA_TEST_FIXTURES) / "tools" / "outline_preview" / name;
    // Setting the variable to any value turns rewriting on. The comparison below still runs, now
    // against the text just written.
    if (std::getenv("PAGORA_REGENERATE_GOLDEN")) {
        fs::create_directories(path.parent_path());
        // Binary mode keeps line endings as they are, and the unnamed stream is closed before the
        // file is opened for reading.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::ifstream in(path, std::ios::binary);
    // Ends this helper but not the test that called it, so a loop over several golden files
    // continues.
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << name;
}

/// "Saga": Book Pages, "Arrival" (Dawn, Gate, Market) and "The Garden" (Roses); "Sequel" after it.
class OutlinePreview : public ManuscriptTest, protected pagora::testing::CommandCalls {
protected:
    void SetUp() override {
        // Has to come first, because the inserts below use the database it prepares.
        ManuscriptTest::SetUp();
        book = insert_book_row(*db, "Saga").book.id;
        sequel = insert_book_row(*db, "Sequel").book.id;
        // Finds the regular chapter that came with the new book; its id is kept because the scenes
        // and tests refer to it.
        arrival = value("SELECT id FROM chapters WHERE book_id = '" + book + "' AND chapter_type = 'regular'");
        db->exec("UPDATE chapters SET name = 'Arrival', summary = 'They come' WHERE id = '" + arrival + "'");
        insert_scene_row(*db, arrival);
        insert_scene_row(*db, arrival);
        // The scenes are told apart by sort order: 0 is Dawn with 0 words, 1 is Gate with 100 and
        // 2 is Market with 200.
        db->exec("UPDATE scenes SET synopsis = CASE sort_order WHEN 0 THEN 'Dawn' WHEN 1 THEN 'Gate' ELSE 'Market' END, "
                 "word_count = sort_order * 100 WHERE chapter_id = '" + arrival + "'");
        std::string garden = insert_chapter_row(*db, book, "The Garden", "regular").chapter.id;
        // Only updates, so it relies on the new chapter already having a scene.
        db->exec("UPDATE scenes SET synopsis = 'Roses' WHERE chapter_id = '" + garden + "'");
        tools::register_proposal_commands(registry);
        tools::register_outline_preview_commands(registry);
        project_for_calls = project_id;
    }

    Json manage_outline(const Json& arguments) {
        // A refused preview still comes back as a result, with success set to false, so callers
        // check that field themselves. Saga is passed as the current book.
        return ok("execute_tool_call", Json{{"toolName", "manage_outline"}, {"arguments", arguments}, {"bookId", book}});
    }

    /// Every row of every table, in a fixed order.
    std::string database_dump() {
        std::string out;
        // The list is read from the schema, so a new table is covered without a change here.
        SQLite::Statement tables(*db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (tables.executeStep()) {
            std::string table = tables.getColumn(0).getString();
            // The name goes into the statement text in double quotes because SQL parameters cannot
            // stand for tables. Without ORDER BY the row order would not be guaranteed, and equal
            // databases could give different dumps.
            SQLite::Statement rows(*db, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
            out += table + "\n";
            while (rows.executeStep()) {
                for (int column = 0; column < rows.getColumnCount(); ++column) {
                    // Keeps NULL apart from an empty string, which would otherwise look the same
                    // in the dump.
                    out += rows.getColumn(column).isNull() ? std::string("NULL") : rows.getColumn(column).getString();
                    out += '|';
                }
                out += '\n';
            }
        }
        return out;
    }

    std::string book, sequel, arrival;
};

TEST_F(OutlinePreview, PreviewsMatchTheirGoldenFilesAndChangeNothing) {
    struct Case {
        const char* golden;
        Json operations;
    };
    // The operations of a batch depend on their order. Removing scene 3 before scene 1 keeps both
    // numbers valid in a chapter of three scenes; the other way round, only two would be left when
    // scene 3 is asked for. The closing fly is unknown, yet the batch as a whole must succeed.
    const Case cases[] = {
        {"chapter_added.json",
         Json::array({Json{{"action", "add_chapter"}, {"chapter_name", "The Storm"}, {"summary", "Rain"}},
                      Json{{"action", "add_scene"}, {"chapter_name", "The Storm"}, {"synopsis", "Boats are lost"}},
                      Json{{"action", "update_scene"}, {"chapter_name", "Arrival"}, {"scene_number", 1}, {"synopsis", "New dawn"}},
                      Json{{"action", "update_chapter"}, {"chapter_name", "The Garden"}, {"new_name", "The Orchard"}}})},
        {"scene_moved.json",
         Json::array({Json{{"action", "move_scene"}, {"chapter_name", "Arrival"}, {"scene_number", 2},
                           {"target_chapter", "The Garden"}, {"target_position", 1}},
                      Json{{"action", "move_scene"}, {"chapter_name", "Arrival"}, {"scene_number", 2}, {"target_position", 1}}})},
        {"chapter_removed.json",
         Json::array({Json{{"action", "remove_chapter"}, {"chapter_name", "The Garden"}},
                      Json{{"action", "remove_scene"}, {"chapter_name", "Arrival"}, {"scene_number", 3}},
                      Json{{"action", "remove_scene"}, {"chapter_name", "Arrival"}, {"scene_number", 1}},
                      Json{{"action", "fly"}}})},
    };
    for (const Case& test : cases) {
        const std::string before = database_dump();
        Json result = manage_outline(Json{{"operations", test.operations}});
        // Checked before the assertion on success, so a failing preview is also held to leaving
        // the rows alone.
        EXPECT_EQ(database_dump(), before) << test.golden;
        ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
        EXPECT_EQ(result["entity_id"], result["data"]["preview_id"]);
        std::vector<std::string> keys;
        for (const auto& [key, value] : result["data"].items()) keys.push_back(key);
        // Compares names and order together: preview_id before book_id is not alphabetical, so the
        // object must keep the order of insertion.
        EXPECT_EQ(keys, (std::vector<std::string>{"preview_id", "book_id", "operations", "summary", "chapters"}));
        EXPECT_EQ(result["data"]["book_id"], book);
        // The added newline is part of the golden file, which is compared byte for byte.
        expect_golden(test.golden, without_ids(result.dump(2)) + "\n");
    }
}

TEST_F(OutlinePreview, AcceptingThePreviewMakesTheChange) {
    Json operations = Json::array({Json{{"action", "add_chapter"}, {"chapter_name", "The Storm"}}});
    Json preview = manage_outline(Json{{"operations", operations}});
    ASSERT_TRUE(preview["success"].get<bool>());
    // Shows that the chapter counted at the end comes from accepting, not from the preview.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE name = 'The Storm'"), 0);
    // Sends back what the preview returned instead of the local operations, so its data must be
    // complete enough to apply.
    ok("apply_outline_preview", Json{{"bookId", preview["data"]["book_id"]}, {"operations", preview["data"]["operations"]}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE name = 'The Storm' AND book_id = '" + book + "'"), 1);
}

TEST_F(OutlinePreview, ReorderedChaptersAreUnchangedEntriesInTheNewOrder) {
    // Called directly because only the returned entries matter here. Position 1 is the place right
    // after Book Pages.
    tools::ToolResult result = tools::preview_outline_operations(
        *db, {{"operations", {{{"action", "reorder_chapter"}, {"chapter_name", "The Garden"}, {"position", 1}}}}}, book);
    ASSERT_TRUE(result.data) << result.message;
    std::string entries;
    for (const Json& chapter : (*result.data)["chapters"]) {
        entries += chapter["name"].get<std::string>() + ":" + chapter["change"].get<std::string>() + " ";
    }
    // Reordering shows in the sequence alone; the change field stays unchanged even for the
    // chapter that moved.
    EXPECT_EQ(entries, "Book Pages:unchanged The Garden:unchanged Arrival:unchanged ");
    // Reads the second chapter in stored order: still Arrival, since the move was rolled back.
    EXPECT_EQ(value("SELECT name FROM chapters WHERE book_id = '" + book + "' ORDER BY sort_order LIMIT 1 OFFSET 1"), "Arrival");
}

TEST_F(OutlinePreview, FailuresBeforeTheRun) {
    struct Case {
        Json arguments;
        std::string message;
    };
    // A string in place of the array is reported as a missing field, while an empty array has its
    // own message. In the last two cases the book is missing and the action unknown, and the book
    // is reported.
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
        // Holds even though the only operation is unknown, since errors of single operations go
        // into the message.
        EXPECT_TRUE(result.success) << result.message;
        // Without data the empty string makes the comparison fail instead of dereferencing an
        // empty optional.
        return result.data ? (*result.data)["book_id"].get<std::string>() : std::string();
    };
    // Book 2 is a position and SEQ a part of a name in another case; both win over the current
    // book, Saga.
    EXPECT_EQ(book_of({{"operations", operations}, {"book_name", "Book 2"}}, book), sequel);
    EXPECT_EQ(book_of({{"operations", operations}, {"book_name", "SEQ"}}, book), sequel);
    // An empty name falls back to the current book, as if none had been given.
    EXPECT_EQ(book_of({{"operations", operations}, {"book_name", ""}}, sequel), sequel);
    // So does the number 7, but with no current book the choice falls to the first one.
    EXPECT_EQ(book_of({{"operations", operations}, {"book_name", 7}}, std::nullopt), book);
    // No book has this id, which shows that the current id is used as given.
    EXPECT_EQ(book_of({{"operations", operations}}, std::string("unchecked")), "unchecked");

    // Every operation failed: the second closing sentence.
    tools::ToolResult result = tools::preview_outline_operations(*db, {{"operations", operations}}, book);
    EXPECT_EQ(result.message,
              "0 outline operations: 1 error\n\nUnknown action: fly\n\nPreview shown on the workspace board. The user "
              "can review and accept or dismiss the changes, or ask you for tweaks.");
    EXPECT_EQ(result.entity_type, std::optional<std::string>("outline_preview"));

    // Removes the last fallback: no name, no current book and no first book.
    db->exec("DELETE FROM books");
    EXPECT_EQ(tools::preview_outline_operations(*db, {{"operations", operations}}, std::nullopt).message,
              "No books found in project");
}

TEST_F(OutlinePreview, ResolveBookIdEscapesLikePatterns) {
    std::string percent = insert_book_row(*db, "100% Done").book.id;
    db->exec("UPDATE books SET name = 'a_b' WHERE id = '" + sequel + "'");
    EXPECT_EQ(tools::resolve_book_id(*db, "saga"), std::optional<std::string>(book));
    // The space before the number is optional, and the book just inserted is the third.
    EXPECT_EQ(tools::resolve_book_id(*db, "book3"), std::optional<std::string>(percent));
    // The name "100% Done" contains a 0 as well, so this shows that numbers are tried before
    // names, with 0 giving the first book.
    EXPECT_EQ(tools::resolve_book_id(*db, "0"), std::optional<std::string>(book));
    EXPECT_EQ(tools::resolve_book_id(*db, "% d"), std::optional<std::string>(percent));
    EXPECT_EQ(tools::resolve_book_id(*db, "0% d"), std::optional<std::string>(book));  // the number 0
    // A bare % would match every name as a pattern, and _ any name with a character in it.
    // Escaped, they find only the names that contain them.
    EXPECT_EQ(tools::resolve_book_id(*db, "%"), std::optional<std::string>(percent));
    EXPECT_EQ(tools::resolve_book_id(*db, "_"), std::optional<std::string>(sequel));
    // As a pattern, s_ga would match saga; as plain text it matches nothing.
    EXPECT_EQ(tools::resolve_book_id(*db, "s_ga"), std::nullopt);
    EXPECT_EQ(tools::resolve_book_id(*db, "\\"), std::nullopt);
    // Too large for a 64-bit integer, so the conversion has to cope with overflow and find no
    // book.
    EXPECT_EQ(tools::resolve_book_id(*db, "Book 99999999999999999999"), std::nullopt);

    // Names are lower-cased as fully as the model's text, not only in ASCII.
    std::string summer = insert_book_row(*db, "\xC3\x89T\xC3\x89 INDIEN").book.id;
    // The stored name is ÉTÉ INDIEN in UTF-8. The queries mix É and é, which an ASCII-only
    // comparison would treat as different letters.
    EXPECT_EQ(tools::resolve_book_id(*db, "\xC3\x89t\xC3\xA9 indien"), std::optional<std::string>(summer));
    EXPECT_EQ(tools::resolve_book_id(*db, "\xC3\xA9t\xC3\xA9"), std::optional<std::string>(summer));
}

TEST_F(OutlinePreview, ARollbackThatFailsUndoesTheWholeTransaction) {
    const std::string before = database_dump();
    // Keeps a transaction open around the savepoint. Releasing an outermost savepoint commits in
    // SQLite, and then nothing could be undone.
    db->exec("BEGIN");
    // A run that ends the savepoint itself: the rollback to it then fails.
    auto releasing = [](SQLite::Database& connection, const std::string& book_id, const std::vector<Json>& operations) {
        tools::OutlineOperationsOutcome outcome = tools::apply_outline_operation(connection, book_id, operations);
        // Once released, the savepoint no longer exists, so the preview's later rollback to it
        // reports an error while the added chapter is still pending.
        connection.exec("RELEASE SAVEPOINT outline_preview");
        return outcome;
    };
    JsonValue arguments{{"operations", {{{"action", "add_chapter"}, {"chapter_name", "The Storm"}}}}};
    tools::ToolResult result = tools::preview_outline_operations(*db, arguments, book, releasing);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message.starts_with("Failed to roll back the outline preview: ")) << result.message;
    // Autocommit is on only outside a transaction, so the one begun above has ended; the dump then
    // shows that it was rolled back and not committed.
    EXPECT_TRUE(db->getHandle() && sqlite3_get_autocommit(db->getHandle()));
    EXPECT_EQ(database_dump(), before);
}

}  // namespace
}  // namespace pagora::workspace::testing
