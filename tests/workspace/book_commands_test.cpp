/*
 * Tests adding, inserting, duplicating, deleting, updating and reordering books against a real
 * database and real manuscript files. A new book is expected to come with two chapters, each with
 * one scene and an empty file, and many counts below rest on that. Tests set up special states
 * with direct SQL, call the workspace function, then read rows and files back. Refusals are
 * compared by their full message, and what was stored before must survive them.
 */
#include "workspace/manuscript_fixture.h"
#include "json/record.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace::testing {
namespace {

class BookCommands : public ManuscriptTest {
protected:
    // Writes the status straight to the table, so a test can lock or unlock a book without going
    // through the rules it is checking.
    void set_status(const std::string& book_id, const std::string& status) {
        SQLite::Statement update(*db, "UPDATE books SET status = ?2 WHERE id = ?1");
        // Bind indexes follow the numbers in the placeholders, not their order in the text: 1 is
        // the id although ?2 is written first.
        update.bind(1, book_id);
        update.bind(2, status);
        update.exec();
    }
    int books() { return count("SELECT COUNT(*) FROM books"); }
};

TEST_F(BookCommands, AddBookSeedsFrontMatterAndFirstChapterWithFiles) {
    BookWithContents made = add_book(*db, root, "Part Two");
    EXPECT_EQ(made.book.name, "Part Two");
    EXPECT_EQ(made.book.sort_order, 0);
    EXPECT_EQ(made.book.status, "draft");
    EXPECT_EQ(made.book.cover_image, "");
    ASSERT_EQ(made.chapters.size(), 2u);
    ASSERT_EQ(made.scenes.size(), 2u);
    EXPECT_EQ(made.chapters[0].name, "Book Pages");
    EXPECT_EQ(made.chapters[0].chapter_type, "front_matter");
    EXPECT_EQ(made.chapters[0].sort_order, 0);
    EXPECT_EQ(made.chapters[1].name, "Chapter 1");
    EXPECT_EQ(made.chapters[1].chapter_type, "regular");
    EXPECT_EQ(made.chapters[1].sort_order, 1);
    // Scene and chapter at the same index belong together, and each scene is the first in its
    // chapter.
    for (std::size_t index = 0; index < 2; ++index) {
        const Scene& scene = made.scenes[index];
        EXPECT_EQ(scene.chapter_id, made.chapters[index].id);
        EXPECT_EQ(scene.sort_order, 0);
        EXPECT_EQ(scene.manuscript_path, "manuscripts/" + scene.id + ".md");
        EXPECT_TRUE(file_exists(scene.manuscript_path));
        EXPECT_EQ(std::filesystem::file_size(root / scene.manuscript_path), 0u);
    }
    // What the command answers is what the database holds.
    WorkspaceData stored = get_workspace_data(*db);
    // Comparing the JSON form covers all serialized fields at once.
    EXPECT_EQ(json::to_json(stored.books), json::to_json(std::vector<Book>{made.book}));
    EXPECT_EQ(json::to_json(stored.chapters), json::to_json(made.chapters));
    EXPECT_EQ(stored.scenes.size(), 2u);
}

TEST_F(BookCommands, NewBooksGoAfterTheHighestPositionAndInsertAtShifts) {
    add_book(*db, root, "A");
    // Leaves a gap below A, so the next position must come from the highest value, 3 + 1 = 4, and
    // not from the number of books, which would give 1.
    db->exec("UPDATE books SET sort_order = 3");
    EXPECT_EQ(add_book(*db, root, "B").book.sort_order, 4);

    BookWithContents front = insert_book_at(*db, root, "Front", 0);
    EXPECT_EQ(front.book.sort_order, 0);
    EXPECT_EQ(front.chapters[0].name, "Book Pages");
    EXPECT_TRUE(file_exists(front.scenes[1].manuscript_path));
    // Inserting at 0 moved A from 3 to 4 and B from 4 to 5, so the gap between Front and A
    // remains. The inner query sorts the rows before they are joined.
    EXPECT_EQ(value("SELECT group_concat(name || ':' || sort_order, ' ') FROM (SELECT * FROM books ORDER BY sort_order)"),
              "Front:0 A:4 B:5");
    // A position past the end is stored as given; it is not pulled back to 6.
    EXPECT_EQ(insert_book_at(*db, root, "Far", 40).book.sort_order, 40);
}

TEST_F(BookCommands, DuplicateBookIsAFreshSeededBookAfterTheSource) {
    add_book(*db, root, "One");
    add_book(*db, root, "Two");
    std::string saga = add_book(*db, root, "Saga").book.id;
    std::string after = add_book(*db, root, "After").book.id;
    // Gives Saga a third chapter, so the copy's two chapters show that it was seeded afresh and
    // the source's contents were not copied.
    add_chapter(*db, root, saga, "Extra");
    db->exec("UPDATE books SET synopsis = 'long', concept = 'c' WHERE name = 'Saga'");

    BookWithContents copy = duplicate_book(*db, root, saga);
    EXPECT_EQ(copy.book.name, "Saga (copy)");
    // The books stood at 0 to 3 with Saga at 2. The copy takes 3 and After moves to 4.
    EXPECT_EQ(copy.book.sort_order, 3);
    EXPECT_EQ(copy.book.synopsis, "");
    EXPECT_EQ(copy.chapters.size(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE book_id = '" + copy.book.id + "'"), 2);
    EXPECT_EQ(value("SELECT sort_order FROM books WHERE id = '" + after + "'"), "4");
    for (const Scene& scene : copy.scenes) EXPECT_TRUE(file_exists(scene.manuscript_path));

    set_status(saga, "published");
    EXPECT_EQ(failure_of([&] { duplicate_book(*db, root, saga); }),
              "Invalid project: Book is locked (status: published). Change the status to edit.");
    // Four books and one copy; the refused duplicate added nothing.
    EXPECT_EQ(books(), 5);
}

TEST_F(BookCommands, DeleteBookRemovesRowsAndEveryScenesFileButNeverTheLastBook) {
    BookWithContents only = add_book(*db, root, "Only");
    EXPECT_EQ(failure_of([&] { delete_book(*db, root, only.book.id); }), "Invalid project: Cannot delete the last book");
    EXPECT_TRUE(file_exists(only.scenes[0].manuscript_path));

    std::string keep = add_book(*db, root, "Keep").book.id;
    // A scene that was already deleted on its own still has a manuscript path, and deleting the
    // book must clear that file as well. The test writes the file itself, so it surely exists
    // beforehand.
    Scene extra = add_scene(*db, root, only.chapters[1].id);
    delete_scene(*db, root, extra.id, only.chapters[1].id);
    std::filesystem::path soft_deleted_file = root / extra.manuscript_path;
    std::ofstream(soft_deleted_file) << "kept by the soft delete";

    delete_book(*db, root, only.book.id);
    EXPECT_EQ(books(), 1);
    EXPECT_EQ(value("SELECT id FROM books"), keep);
    // What remains is the seeded pair of chapters and scenes of the book that was kept.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes"), 2);
    for (const Scene& scene : only.scenes) EXPECT_FALSE(file_exists(scene.manuscript_path));
    EXPECT_FALSE(std::filesystem::exists(soft_deleted_file));

    set_status(keep, "final");
    // A second book is needed here; otherwise the rule about the last book could refuse the
    // deletion before the lock is tested.
    add_book(*db, root, "Third");
    EXPECT_EQ(failure_of([&] { delete_book(*db, root, keep); }),
              "Invalid project: Book is locked (status: final). Change the status to edit.");
    EXPECT_EQ(failure_of([&] { delete_book(*db, root, "no-such-book"); }),
              "Invalid project: Database error: Query returned no rows");
}

TEST_F(BookCommands, UpdateBookOnALockedBookChangesOnlyTheStatus) {
    // One update: the status in the database, the name and status asked for, and the expected
    // message, empty when the update should succeed.
    struct Case {
        const char* stored;
        const char* name;
        const char* status;
        const char* failure;
    };
    // A locked book may change its status only if the name stays the same. The lock compares the
    // stored status exactly, so "Final" and "final " with a trailing space do not lock.
    const Case cases[] = {
        {"published", "Saga", "revision", ""},
        {"published", "Renamed", "revision", "Invalid project: Book is locked (status: published). Change the status to edit."},
        {"published", "Renamed", "published", "Invalid project: Book is locked (status: published). Change the status to edit."},
        {"final", "Saga", "final", ""},
        {"draft", "Renamed", "final", ""},
        {"Final", "Renamed", "Final", ""},
        {"final ", "Renamed", "draft", ""},
    };
    std::string id = add_book(*db, root, "Saga").book.id;
    for (const Case& item : cases) {
        // Resets the only book before each case, so no case depends on the one before it.
        db->exec("UPDATE books SET name = 'Saga', status = '" + std::string(item.stored) + "'");
        EXPECT_EQ(failure_of([&] { update_book_fields(*db, id, item.name, item.status, "", "", ""); }), item.failure)
            << item.stored << " -> " << item.name;
        // True when the expected message is not empty. A refused update must then leave both
        // columns alone, even where the status change alone would have been allowed.
        bool refused = *item.failure != 0;
        EXPECT_EQ(value("SELECT name FROM books"), refused ? "Saga" : item.name);
        EXPECT_EQ(value("SELECT status FROM books"), refused ? item.stored : item.status);
    }
    // A locked book refuses a changed synopsis too.
    db->exec("UPDATE books SET name = 'Saga', status = 'final', synopsis = 'old'");
    EXPECT_NE(failure_of([&] { update_book_fields(*db, id, "Saga", "final", "new", "", ""); }), "");
    EXPECT_EQ(failure_of([&] { update_book_fields(*db, "missing", "a", "b", "", "", ""); }),
              "Invalid project: Database error: Query returned no rows");
}

TEST_F(BookCommands, ReorderBooksGivesListIndexes) {
    std::string a = add_book(*db, root, "A").book.id;
    std::string b = add_book(*db, root, "B").book.id;
    // An empty list must leave the positions as they are.
    reorder_books(*db, {});
    EXPECT_EQ(value("SELECT group_concat(name, '') FROM (SELECT name FROM books ORDER BY sort_order)"), "AB");
    // The unknown id matches no row but still uses up index 1, so B gets 0 and A gets 2.
    reorder_books(*db, {b, "unknown", a});
    EXPECT_EQ(value("SELECT sort_order FROM books WHERE id = '" + b + "'"), "0");
    EXPECT_EQ(value("SELECT sort_order FROM books WHERE id = '" + a + "'"), "2");
}

TEST_F(BookCommands, AFailureWhileSeedingLeavesNoBookBehind) {
    add_book(*db, root, "Existing");
    // The trigger refuses only the insert of "Chapter 1", so whatever was seeded before that
    // chapter has to be undone as well.
    db->exec("CREATE TRIGGER refuse_first_chapter BEFORE INSERT ON chapters WHEN NEW.name = 'Chapter 1' "
             "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    EXPECT_EQ(failure_of([&] { add_book(*db, root, "Broken"); }), "Invalid project: Database error: refused by test");
    EXPECT_EQ(failure_of([&] { insert_book_at(*db, root, "Broken", 0); }),
              "Invalid project: Database error: refused by test");
    EXPECT_EQ(books(), 1);
    // Inserting at 0 would move Existing to 1. Finding it at 0 shows that no shift was kept
    // either.
    EXPECT_EQ(value("SELECT sort_order FROM books"), "0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes"), 2);
    // The connection is usable afterwards: no savepoint was left open.
    EXPECT_TRUE(sqlite3_get_autocommit(db->getHandle()));
    db->exec("DROP TRIGGER refuse_first_chapter");
    // Position 1 follows directly after Existing, so the failed attempts used up no positions.
    EXPECT_EQ(add_book(*db, root, "Works").book.sort_order, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM books"), 2);
}

}  // namespace
}  // namespace pagora::workspace::testing
