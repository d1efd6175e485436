/*
 * Checks how scene rows are brought into line with the manuscript files on disk. Each test starts
 * from one book with two scenes in its regular chapter, breaks the match by removing files, adding
 * stray ones or editing rows, then runs reconciliation and reads the database back. A run can
 * soft-delete a row whose file is gone, restore a deleted row whose file exists, and adopt a file
 * that has no row. Passing no chapter covers the whole project, while a chapter id limits the
 * changes to that chapter and makes it the home for adopted files.
 */
#include "workspace/manuscript_fixture.h"
#include "json/record.h"
#include "workspace/scene_reconciliation.h"
#include "workspace/workspace_commands.h"

using pagora::db::new_uuid;

namespace pagora::workspace::testing {
namespace {

class SceneReconciliation : public ManuscriptTest {
protected:
    // The base set-up has to run first because the lines after it already use the database and the
    // project root. Index 0 of the new book is its front matter and index 1 its regular chapter,
    // each with one scene; the second scene is then added to the regular chapter.
    void SetUp() override {
        ManuscriptTest::SetUp();
        book = add_book(*db, root, "Saga");
        front = book.chapters[0].id;
        chapter = book.chapters[1].id;
        first = book.scenes[1];
        second = add_scene(*db, root, chapter);
    }
    /// "live" or "deleted", and the synopsis_stale flag, of one scene.
    std::string state_of(const std::string& id) {
        // The flag is joined on as text, so one comparison covers both facts, for example "deleted
        // stale=0".
        return value("SELECT (CASE WHEN deleted_at IS NULL THEN 'live' ELSE 'deleted' END) || ' stale=' || "
                     "synopsis_stale FROM scenes WHERE id = '" + id + "'");
    }
    /// Every scene row as "id:deleted" text, to compare before and after.
    std::string all_rows() {
        // Sorting by id gives two snapshots of unchanged rows the same text whatever order the
        // table is scanned in. The position is included too, so a scene that merely moved also
        // shows up as a difference.
        SQLite::Statement query(*db, "SELECT id, deleted_at IS NOT NULL, sort_order FROM scenes ORDER BY id");
        std::string out;
        while (query.executeStep()) {
            out += query.getColumn(0).getString() + ":" + query.getColumn(1).getString() + ":" +
                   query.getColumn(2).getString() + " ";
        }
        return out;
    }
    void write_file(const std::string& relative, const std::string& text = "<p>x</p>") {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // following reconcile lists the folder. An existing file of that name is overwritten.
        std::ofstream(root / relative, std::ios::binary) << text;
    }
    using Ids = std::vector<std::string>;
    BookWithContents book;
    std::string front;
    std::string chapter;
    Scene first;
    Scene second;
};

TEST_F(SceneReconciliation, SoftDeletesRestoresAndRecoversThenFindsNothingMore) {
    // A scene whose file is missing, one whose file came back, and a file no row names.
    std::filesystem::remove(root / first.manuscript_path);
    // The flag is cleared along with the deletion so that the stale=1 seen later can only come
    // from the restore. The scene's file is left in place, which is what makes the row restorable.
    db->exec("UPDATE scenes SET deleted_at = '2024-01-01T00:00:00.000Z', synopsis_stale = 0 WHERE id = '" +
             second.id + "'");
    const std::string orphan = new_uuid();
    write_file("manuscripts/" + orphan + ".md");
    // Neither this file nor the next has a lower-case .md ending or a UUID for a stem, and neither
    // may appear among the recovered ids.
    write_file("manuscripts/notes.txt");
    write_file("manuscripts/SHOUT.MD");

    ReconcileResult result = reconcile_scenes(*db, root, std::nullopt);
    EXPECT_EQ(result.soft_deleted, Ids{first.id});
    EXPECT_EQ(result.restored, Ids{second.id});
    EXPECT_EQ(result.recovered, Ids{orphan});
    EXPECT_EQ(json::dump(json::to_json(result)),
              "{\"restored\":[\"" + second.id + "\"],\"soft_deleted\":[\"" + first.id + "\"],\"recovered\":[\"" +
                  orphan + "\"]}");

    EXPECT_EQ(state_of(first.id), "deleted stale=0");
    EXPECT_EQ(state_of(second.id), "live stale=1");
    // A restored scene keeps its old position. That leaves 1 as the highest live position, so the
    // orphan lands at 2; counting live scenes would have given 1, since the first scene is deleted
    // by then.
    EXPECT_EQ(value("SELECT sort_order FROM scenes WHERE id = '" + second.id + "'"), "1");
    // The orphan joins the first regular chapter after its last live scene.
    EXPECT_EQ(value("SELECT chapter_id || ' ' || sort_order || ' ' || manuscript_path || ' ' || synopsis_stale || "
                    "' ' || word_count FROM scenes WHERE id = '" + orphan + "'"),
              chapter + " 2 manuscripts/" + orphan + ".md 1 0");

    // Rows and files now agree: the missing file has a deleted row, and the restored and adopted
    // scenes are live with files present. A second run must therefore report nothing.
    ReconcileResult again = reconcile_scenes(*db, root, std::nullopt);
    EXPECT_TRUE(again.restored.empty() && again.soft_deleted.empty() && again.recovered.empty());
}

TEST_F(SceneReconciliation, AFolderThatCannotBeListedChangesNoScene) {
    std::string before = all_rows();
    // With the folder gone each scene file is missing, yet that must not be read as every scene
    // having been deleted. Both entry points have to leave the rows alone.
    std::filesystem::remove_all(root / "manuscripts");
    ReconcileResult missing = reconcile_scenes(*db, root, std::nullopt);
    EXPECT_TRUE(missing.soft_deleted.empty());
    reconcile_scenes_on_open(*db, root);
    EXPECT_EQ(all_rows(), before);

    // Something that is not a folder stands where the folder should be: it cannot be listed.
    write_file("manuscripts");
    EXPECT_TRUE(reconcile_scenes(*db, root, std::nullopt).soft_deleted.empty());
    reconcile_scenes_on_open(*db, root);
    EXPECT_EQ(all_rows(), before);
}

TEST_F(SceneReconciliation, AScopedRunTouchesOnlyItsChapterAndAdoptsEveryOrphanThere) {
    // Three scenes in three chapters lose their files, but only the front matter is named as the
    // scope, so the other two must stay live.
    std::string other = add_chapter(*db, root, book.book.id, "Other").scene.id;
    std::filesystem::remove(root / first.manuscript_path);
    std::filesystem::remove(root / ("manuscripts/" + other + ".md"));
    std::string front_scene = book.scenes[0].id;
    std::filesystem::remove(root / ("manuscripts/" + front_scene + ".md"));
    const std::string orphan_a = new_uuid();
    const std::string orphan_b = new_uuid();
    write_file("manuscripts/" + orphan_a + ".md");
    write_file("manuscripts/" + orphan_b + ".md");

    ReconcileResult result = reconcile_scenes(*db, root, front);
    EXPECT_EQ(result.soft_deleted, Ids{front_scene});  // the last scene of its chapter all the same
    EXPECT_EQ(state_of(first.id), "live stale=0");
    EXPECT_EQ(state_of(other), "live stale=0");
    ASSERT_EQ(result.recovered.size(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE chapter_id = '" + front + "' AND deleted_at IS NULL"), 2);
    // Adoption follows the soft delete, so the front matter has no live scene left and numbering
    // starts again at 0. Which orphan gets 0 is left open, hence the sort on position alone.
    EXPECT_EQ(value("SELECT group_concat(sort_order) FROM (SELECT sort_order FROM scenes WHERE id IN ('" + orphan_a +
                    "', '" + orphan_b + "') ORDER BY sort_order)"),
              "0,1");

    // The empty chapter id matches no row and adopts nothing.
    write_file("manuscripts/" + new_uuid() + ".md");
    // An empty id still counts as a scope; only nullopt means the whole project. Otherwise the two
    // scenes whose files are still missing would be soft-deleted here.
    ReconcileResult empty = reconcile_scenes(*db, root, std::string());
    EXPECT_TRUE(empty.restored.empty() && empty.soft_deleted.empty() && empty.recovered.empty());
}

TEST_F(SceneReconciliation, AFailurePartWayChangesNothing) {
    std::filesystem::remove(root / first.manuscript_path);
    write_file("manuscripts/" + new_uuid() + ".md");
    std::string before = all_rows();
    // The orphan's target names no chapter: the foreign key refuses it after the soft delete ran.
    std::string failure = failure_of([&] { reconcile_scenes(*db, root, "no-such-chapter"); });
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the database's own wording open.
    EXPECT_EQ(failure.rfind("Invalid project: Database error: ", 0), 0u) << failure;
    EXPECT_EQ(all_rows(), before);
}

TEST_F(SceneReconciliation, ScenesWithoutAPathAreNeverSoftDeletedForIt) {
    db->exec("UPDATE scenes SET manuscript_path = '' WHERE id = '" + first.id + "'");
    // The struct still holds the path read during set-up, so the real file is removed even though
    // the row no longer names it.
    std::filesystem::remove(root / first.manuscript_path);
    EXPECT_TRUE(reconcile_scenes(*db, root, std::nullopt).soft_deleted.empty());
    EXPECT_EQ(state_of(first.id), "live stale=0");
}

TEST_F(SceneReconciliation, WithOnlyFrontMatterNoOrphanIsAdopted) {
    // Scenes go before their chapter because they refer to it by foreign key. Only the front
    // matter and its single scene remain, which is why the final count is 1.
    db->exec("DELETE FROM scenes WHERE chapter_id = '" + chapter + "'");
    db->exec("DELETE FROM chapters WHERE id = '" + chapter + "'");
    write_file("manuscripts/" + new_uuid() + ".md");
    EXPECT_TRUE(reconcile_scenes(*db, root, std::nullopt).recovered.empty());
    reconcile_scenes_on_open(*db, root);
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes"), 1);
}

TEST_F(SceneReconciliation, TheOpeningFormMakesTheSameChanges) {
    std::filesystem::remove(root / first.manuscript_path);
    const std::string orphan = new_uuid();
    write_file("manuscripts/" + orphan + ".md");
    reconcile_scenes_on_open(*db, root);
    EXPECT_EQ(state_of(first.id), "deleted stale=0");
    EXPECT_EQ(state_of(orphan), "live stale=1");
}

}  // namespace
}  // namespace pagora::workspace::testing
