/*
 * Checks the status lock that guards edits to a book, reached by book, chapter or scene id. Each
 * call runs inside failure_of, which turns a thrown AppError into its message and gives "" when
 * nothing is thrown, so one string comparison covers both outcomes. The fixture supplies a fresh
 * database per test.
 */
#include "workspace/book_lock.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace::testing {
namespace {

using BookLock = ManuscriptTest;

TEST_F(BookLock, OnlyTheExactStatusesFinalAndPublishedLock) {
    BookWithContents book = add_book(*db, root, "Saga");
    const std::string& chapter = book.chapters[1].id;
    const std::string& scene = book.scenes[1].id;
    struct Case {
        const char* status;
        bool locked;
    };
    const Case cases[] = {{"final", true},  {"published", true}, {"Final", false}, {"final ", false},
                          {"Published", false}, {" published", false}, {"revision", false}, {"draft", false},
                          {"", false}};
    for (const Case& item : cases) {
        // No WHERE clause is needed, as the test holds a single book.
        SQLite::Statement update(*db, "UPDATE books SET status = ?1");
        update.bind(1, item.status);
        update.exec();
        std::string expected =
            item.locked ? "Invalid project: Book is locked (status: " + std::string(item.status) + "). Change the status to edit."
                        : "";
        EXPECT_EQ(failure_of([&] { ensure_book_editable(*db, book.book.id); }), expected) << item.status;
        EXPECT_EQ(failure_of([&] { ensure_chapter_book_editable(*db, chapter); }), expected) << item.status;
        EXPECT_EQ(failure_of([&] { ensure_scene_book_editable(*db, scene); }), expected) << item.status;
        // Runs last because it writes: with a status that does not lock, it adds a real chapter on
        // each pass.
        EXPECT_EQ(failure_of([&] { add_chapter(*db, root, book.book.id, "More"); }), expected) << item.status;
    }
}

TEST_F(BookLock, UnknownIdsAreADatabaseError) {
    const std::string no_rows = "Invalid project: Database error: Query returned no rows";
    EXPECT_EQ(failure_of([&] { ensure_book_editable(*db, "missing"); }), no_rows);
    EXPECT_EQ(failure_of([&] { ensure_chapter_book_editable(*db, "missing"); }), no_rows);
    EXPECT_EQ(failure_of([&] { ensure_scene_book_editable(*db, "missing"); }), no_rows);
    EXPECT_EQ(failure_of([&] { add_scene(*db, root, "missing"); }), no_rows);
    // No book was added in this test, so zero shows the refused add_scene left no row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes"), 0);
}

}  // namespace
}  // namespace pagora::workspace::testing
