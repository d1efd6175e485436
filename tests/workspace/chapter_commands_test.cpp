/*
 * Exercises the chapter commands against a real scratch database and manuscript files. Each test
 * starts from one book holding a front matter chapter and one regular chapter, changes rows
 * directly with SQL where a special state is needed, then runs a command. Results are read back
 * through queries and file checks, so a refused command is also shown to have changed nothing.
 */
#include "workspace/manuscript_fixture.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace::testing {
namespace {

class ChapterCommands : public ManuscriptTest {
protected:
    void SetUp() override {
        // The base SetUp must run first, since it creates the db and root that add_book uses.
        ManuscriptTest::SetUp();
        book = add_book(*db, root, "Saga");
        // Index 0 is the front matter chapter and index 1 the first regular one; the tests rely on
        // this order.
        front = book.chapters[0].id;
        first = book.chapters[1].id;
    }
    // Joins the book's chapters as name:position pairs, such as "Book Pages:0 Chapter 1:1", so one
    // comparison checks both sequence and stored numbers.
    std::string chapter_order(const std::string& book_id) {
        SQLite::Statement query(*db, "SELECT name, sort_order FROM chapters WHERE book_id = ?1 ORDER BY sort_order");
        query.bind(1, book_id);
        std::string out;
        while (query.executeStep()) {
            out += (out.empty() ? "" : " ") + query.getColumn(0).getString() + ":" + query.getColumn(1).getString();
        }
        return out;
    }
    BookWithContents book;
    std::string front;
    std::string first;
};

TEST_F(ChapterCommands, AddAndInsertPlaceRegularChaptersWithAScene) {
    // Leaves a gap after the front matter at 0. The new chapter must then get 4, the highest
    // position plus one; counting the two existing chapters would give 2.
    db->exec("UPDATE chapters SET sort_order = 3 WHERE name = 'Chapter 1'");
    ChapterWithScene added = add_chapter(*db, root, book.book.id, "Later");
    EXPECT_EQ(added.chapter.sort_order, 4);
    EXPECT_EQ(added.chapter.chapter_type, "regular");
    EXPECT_EQ(added.scene.chapter_id, added.chapter.id);
    EXPECT_EQ(added.scene.sort_order, 0);
    EXPECT_TRUE(file_exists(added.scene.manuscript_path));

    // Closes the gap, giving 0, 1, 2, so that inserting at 1 must push Chapter 1 from 1 to 2 and
    // Later from 2 to 3.
    db->exec("UPDATE chapters SET sort_order = 1 WHERE name = 'Chapter 1'");
    db->exec("UPDATE chapters SET sort_order = 2 WHERE name = 'Later'");
    ChapterWithScene inserted = insert_chapter_at(*db, root, book.book.id, "Inserted", 1);
    EXPECT_EQ(inserted.chapter.sort_order, 1);
    EXPECT_EQ(inserted.chapter.chapter_type, "regular");
    EXPECT_TRUE(file_exists(inserted.scene.manuscript_path));
    EXPECT_EQ(chapter_order(book.book.id), "Book Pages:0 Inserted:1 Chapter 1:2 Later:3");
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE chapter_id = '" + inserted.chapter.id + "'"), 1);
}

TEST_F(ChapterCommands, DuplicateChapterAddsABlankCopyAfterTheSource) {
    // Arrival lands at 2 and Next at 3, behind the two chapters the book starts with. The copy
    // must take 3 and move Next to 4.
    std::string arrival = add_chapter(*db, root, book.book.id, "Arrival").chapter.id;
    std::string next = add_chapter(*db, root, book.book.id, "Next").chapter.id;
    // The summary and the second scene give the source something to lose: the copy must come out
    // with an empty summary and a single scene.
    update_chapter(*db, arrival, "Arrival", "a summary");
    add_scene(*db, root, arrival);

    ChapterWithScene copy = duplicate_chapter(*db, root, arrival);
    EXPECT_EQ(copy.chapter.name, "Arrival (copy)");
    EXPECT_EQ(copy.chapter.sort_order, 3);
    EXPECT_EQ(copy.chapter.summary, "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE chapter_id = '" + copy.chapter.id + "'"), 1);
    EXPECT_EQ(value("SELECT sort_order FROM chapters WHERE id = '" + next + "'"), "4");
    EXPECT_TRUE(file_exists(copy.scene.manuscript_path));

    EXPECT_EQ(failure_of([&] { duplicate_chapter(*db, root, front); }),
              "Invalid project: Cannot duplicate the front matter chapter");
}

TEST_F(ChapterCommands, DeleteChapterKeepsFrontMatterAndTheLastRegularChapter) {
    EXPECT_EQ(failure_of([&] { delete_chapter(*db, root, front, book.book.id); }),
              "Invalid project: Cannot delete the front matter chapter");
    EXPECT_EQ(failure_of([&] { delete_chapter(*db, root, first, book.book.id); }),
              "Invalid project: Cannot delete the last chapter in a book");
    // Both refusals must leave the two chapters in place, and the regular chapter's manuscript
    // file as well.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters"), 2);
    EXPECT_TRUE(file_exists(book.scenes[1].manuscript_path));
    EXPECT_EQ(failure_of([&] { delete_chapter(*db, root, "missing", book.book.id); }),
              "Invalid project: Database error: Query returned no rows");
}

TEST_F(ChapterCommands, DeleteChapterRemovesLiveAndSoftDeletedScenesFiles) {
    // A second regular chapter is needed, otherwise the last-chapter rule would refuse the
    // deletion.
    ChapterWithScene second = add_chapter(*db, root, book.book.id, "Second");
    Scene more = add_scene(*db, root, second.chapter.id);
    Scene gone = add_scene(*db, root, second.chapter.id);
    delete_scene(*db, root, gone.id, second.chapter.id);
    // Makes sure a file exists at the soft-deleted scene's path, so its absence afterwards proves
    // that delete_chapter also handles scenes already marked deleted.
    std::ofstream(root / gone.manuscript_path) << "recreated";
    // A stored path that leads out of the manuscripts folder is never removed.
    std::ofstream(root / "outside.md") << "keep";
    // Going up from root and back in through its own folder name reaches the existing outside.md.
    // The file therefore survives only if the stored path is refused, not because the path leads
    // nowhere.
    db->exec("UPDATE scenes SET manuscript_path = '../" + root.filename().string() + "/outside.md' WHERE id = '" +
             more.id + "'");

    delete_chapter(*db, root, second.chapter.id, book.book.id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE id = '" + second.chapter.id + "'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE chapter_id = '" + second.chapter.id + "'"), 0);
    EXPECT_FALSE(file_exists(second.scene.manuscript_path));
    EXPECT_FALSE(file_exists(gone.manuscript_path));
    EXPECT_TRUE(file_exists("outside.md"));
    EXPECT_TRUE(file_exists(book.scenes[1].manuscript_path));
}

TEST_F(ChapterCommands, DeleteChapterRefusesABookIdThatIsNotTheChaptersOwn) {
    // Added before the status changes, because add_chapter is refused on a locked book.
    ChapterWithScene locked_extra = add_chapter(*db, root, book.book.id, "Extra");
    db->exec("UPDATE books SET status = 'final' WHERE id = '" + book.book.id + "'");
    BookWithContents other = add_book(*db, root, "Other");
    add_chapter(*db, root, other.book.id, "Two");

    // The id passed belongs to an unlocked book, so a lock check on that id alone would let the
    // deletion through. The ownership message shows that the mismatch is caught.
    EXPECT_EQ(failure_of([&] { delete_chapter(*db, root, locked_extra.chapter.id, other.book.id); }),
              "Invalid project: Chapter does not belong to this book");
    EXPECT_EQ(failure_of([&] { delete_chapter(*db, root, locked_extra.chapter.id, book.book.id); }),
              "Invalid project: Book is locked (status: final). Change the status to edit.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE id = '" + locked_extra.chapter.id + "'"), 1);
    EXPECT_TRUE(file_exists(locked_extra.scene.manuscript_path));
    // The last-chapter rule counts the chapter's own book: the other book has two regular chapters.
    db->exec("UPDATE books SET status = 'draft'");
    // With both books back to draft this deletion succeeds and leaves first as the only regular
    // chapter of its book, which sets up the next check.
    delete_chapter(*db, root, locked_extra.chapter.id, book.book.id);
    EXPECT_EQ(failure_of([&] { delete_chapter(*db, root, first, other.book.id); }),
              "Invalid project: Chapter does not belong to this book");
}

TEST_F(ChapterCommands, UpdateChapterRespectsTheLockAndReorderDoesNot) {
    // Backdates the rows so the later comparison cannot fail on clock resolution. Timestamps in
    // this fixed-width form sort as text in time order.
    db->exec("UPDATE chapters SET updated_at = '2000-01-01T00:00:00.000Z'");
    update_chapter(*db, first, "Opening", "");
    EXPECT_EQ(value("SELECT name FROM chapters WHERE id = '" + first + "'"), "Opening");
    EXPECT_GT(value("SELECT updated_at FROM chapters WHERE id = '" + first + "'"), "2000-01-01T00:00:00.000Z");
    // Front matter cannot be deleted or duplicated, but it can be renamed.
    update_chapter(*db, front, "Pages", "front");
    EXPECT_EQ(value("SELECT name FROM chapters WHERE id = '" + front + "'"), "Pages");

    db->exec("UPDATE books SET status = 'published'");
    EXPECT_EQ(failure_of([&] { update_chapter(*db, first, "Changed", "x"); }),
              "Invalid project: Book is locked (status: published). Change the status to edit.");
    EXPECT_EQ(value("SELECT name FROM chapters WHERE id = '" + first + "'"), "Opening");
    // Called outside failure_of, so an exception here would fail the test: reordering is allowed
    // while the book is published.
    reorder_chapters(*db, {front, first});
    EXPECT_EQ(failure_of([&] { update_chapter(*db, "missing", "a", "b"); }),
              "Invalid project: Database error: Query returned no rows");
}

TEST_F(ChapterCommands, ReorderKeepsFrontMatterFirst) {
    std::string second = add_chapter(*db, root, book.book.id, "Second").chapter.id;
    // A list that includes the front matter must start with it. The order read next shows that
    // nothing was written before the refusal.
    EXPECT_EQ(failure_of([&] { reorder_chapters(*db, {first, front, second}); }),
              "Invalid project: Front matter must remain the first chapter");
    EXPECT_EQ(chapter_order(book.book.id), "Book Pages:0 Chapter 1:1 Second:2");
    // The front matter may be left out. Positions come from the index in the list, so Second gets
    // 0 and Chapter 1 gets 1 while Book Pages keeps its own 0.
    reorder_chapters(*db, {second, first});
    EXPECT_EQ(chapter_order(book.book.id), "Book Pages:0 Second:0 Chapter 1:1");
    reorder_chapters(*db, {front, first, second});
    EXPECT_EQ(chapter_order(book.book.id), "Book Pages:0 Chapter 1:1 Second:2");
    // An empty list is accepted and must not throw.
    reorder_chapters(*db, {});
}

TEST_F(ChapterCommands, AReorderThatFailsPartWayChangesNothing) {
    std::string second = add_chapter(*db, root, book.book.id, "Second").chapter.id;
    // The trigger lets Chapter 1 be written and stops the update of Second. ABORT undoes just the
    // failing statement, so the earlier write goes away only if the command rolls back its whole
    // transaction.
    db->exec("CREATE TRIGGER refuse_second BEFORE UPDATE OF sort_order ON chapters WHEN NEW.name = 'Second' "
             "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    // "Chapter 1" takes 0 before "Second" fails; the failure undoes it.
    EXPECT_EQ(failure_of([&] { reorder_chapters(*db, {first, second}); }),
              "Invalid project: Database error: refused by test");
    EXPECT_EQ(chapter_order(book.book.id), "Book Pages:0 Chapter 1:1 Second:2");
    // Nonzero means no transaction is open; one left behind would swallow later writes on this
    // connection.
    EXPECT_TRUE(sqlite3_get_autocommit(db->getHandle()));
}

}  // namespace
}  // namespace pagora::workspace::testing
