/*
 * Calls the scene functions directly on a temporary project and checks positions, files and exact
 * failure messages. The tests share one book with a front matter chapter and two regular chapters,
 * A and B, each starting with a single scene. Positions are read back from the database after each
 * change, since adding, inserting and moving also shift neighbouring scenes. Several tests set a
 * deletion mark or a position by SQL to reach a state without going through the function that
 * normally guards it. Locking is done by changing the book's status, so it has to come after any
 * setup that a locked book would refuse.
 */
#include "workspace/manuscript_fixture.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace::testing {
namespace {

class SceneCommands : public ManuscriptTest {
protected:
    // Index 0 of a new book is its front matter and index 1 its first regular chapter. Chapter B
    // is added with one scene of its own at position 0.
    void SetUp() override {
        ManuscriptTest::SetUp();
        book = add_book(*db, root, "Saga");
        front = book.chapters[0].id;
        chapter_a = book.chapters[1].id;
        chapter_b = add_chapter(*db, root, book.book.id, "B").chapter.id;
    }
    /// Scenes of a chapter as "position" per live scene and "position*" per soft-deleted one, by position.
    std::string layout(const std::string& chapter_id) {
        // The rowid settles equal positions by order of insertion, so a layout with two scenes at
        // the same place is still predictable.
        SQLite::Statement query(*db, "SELECT sort_order, deleted_at IS NOT NULL FROM scenes WHERE chapter_id = ?1 "
                                     "ORDER BY sort_order, rowid");
        query.bind(1, chapter_id);
        std::string out;
        while (query.executeStep()) {
            out += (out.empty() ? "" : " ") + query.getColumn(0).getString() + (query.getColumn(1).getInt() ? "*" : "");
        }
        return out;
    }
    // The number is returned as text, which is why the tests compare it with "0" or "2".
    std::string position_of(const Scene& scene) {
        return value("SELECT sort_order FROM scenes WHERE id = '" + scene.id + "'");
    }
    /// The first scene of a chapter, with two more appended: three live scenes at 0, 1, 2.
    std::vector<Scene> three_scenes(const std::string& chapter_id) {
        std::vector<Scene> scenes;
        // There is no ORDER BY, so the chapter must still hold exactly one scene when this is
        // called.
        SQLite::Statement query(*db, "SELECT id FROM scenes WHERE chapter_id = ?1");
        query.bind(1, chapter_id);
        query.executeStep();
        // The first scene already has its row; this only makes a record with its id to stand
        // beside the two added ones.
        scenes.push_back(new_scene(query.getColumn(0).getString(), chapter_id, 0));
        scenes.push_back(add_scene(*db, root, chapter_id));
        scenes.push_back(add_scene(*db, root, chapter_id));
        return scenes;
    }
    void lock(const std::string& status = "final") {
        db->exec("UPDATE books SET status = '" + status + "' WHERE id = '" + book.book.id + "'");
    }
    BookWithContents book;
    std::string front, chapter_a, chapter_b;
};

TEST_F(SceneCommands, AddGoesAfterTheLastLiveSceneAndInsertShiftsDeletedOnesToo) {
    std::vector<Scene> scenes = three_scenes(chapter_a);
    Scene deleted = add_scene(*db, root, chapter_a);
    // A deleted scene at 5 must not count for appending: the live ones end at 2, so the next
    // position is 3 and not 6.
    db->exec("UPDATE scenes SET sort_order = 5 WHERE id = '" + deleted.id + "'");
    delete_scene(*db, root, deleted.id, chapter_a);
    Scene appended = add_scene(*db, root, chapter_a);
    EXPECT_EQ(appended.sort_order, 3);
    EXPECT_EQ(appended.manuscript_path, "manuscripts/" + appended.id + ".md");
    EXPECT_TRUE(file_exists(appended.manuscript_path));
    EXPECT_EQ(appended.status, "draft");
    EXPECT_EQ(appended.tags, "[]");

    // Before the insertion the chapter now reads "0 1 1* 2". Inserting at 1 moves everything from
    // 1 upwards by one, the deleted scene included, and gives "0 1 2 2* 3".
    db->exec("UPDATE scenes SET sort_order = 1 WHERE id = '" + deleted.id + "'");
    db->exec("DELETE FROM scenes WHERE id = '" + appended.id + "'");
    Scene inserted = insert_scene_at(*db, root, chapter_a, 1);
    EXPECT_EQ(inserted.sort_order, 1);
    EXPECT_TRUE(file_exists(inserted.manuscript_path));
    EXPECT_EQ(position_of(scenes[0]), "0");
    EXPECT_EQ(position_of(scenes[1]), "2");
    EXPECT_EQ(position_of(scenes[2]), "3");
    EXPECT_EQ(position_of(deleted), "2");
    EXPECT_EQ(layout(chapter_a), "0 1 2 2* 3");
}

TEST_F(SceneCommands, UpdateSceneWritesEveryFieldAndClearsStaleOnlyWithASynopsis) {
    Scene scene = book.scenes[1];
    db->exec("INSERT INTO characters (id, name) VALUES ('c1', 'Ann')");
    // The fields are given by position, starting with an empty synopsis. The lone "[" lands in
    // character_ids and is stored as it is, although it is not valid JSON.
    SceneFields fields{"", "notes", std::string("c1"), std::nullopt, std::nullopt, "after", "dialogue", "[", "[]", "[\"x\"]"};
    db->exec("UPDATE scenes SET synopsis_stale = 1");
    update_scene_fields(*db, scene.id, fields);
    // The leading 1 is the stale flag: an update with an empty synopsis leaves it set.
    EXPECT_EQ(value("SELECT synopsis_stale || pov_character_id || character_ids || scene_type FROM scenes WHERE id = '" +
                    scene.id + "'"),
              "1c1[dialogue");
    fields.synopsis = "Now";
    // An empty optional writes NULL; it does not mean "keep the old value".
    fields.pov_character_id.reset();
    update_scene_fields(*db, scene.id, fields);
    EXPECT_EQ(value("SELECT synopsis_stale FROM scenes WHERE id = '" + scene.id + "'"), "0");
    // Joining a NULL with || makes the whole text NULL, so the cleared character is checked with
    // IS NULL.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE pov_character_id IS NULL AND id = '" + scene.id + "'"), 1);

    fields.location_id = "no-such-location";
    EXPECT_EQ(failure_of([&] { update_scene_fields(*db, scene.id, fields); }),
              "Invalid project: Database error: FOREIGN KEY constraint failed");
    lock();
    // The bad location is removed first so that the lock is the only thing left to refuse. The
    // deletion mark shows that a soft-deleted scene is still covered by its book's lock.
    fields.location_id.reset();
    db->exec("UPDATE scenes SET deleted_at = 'x' WHERE id = '" + scene.id + "'");
    EXPECT_EQ(failure_of([&] { update_scene_fields(*db, scene.id, fields); }),
              "Invalid project: Book is locked (status: final). Change the status to edit.");
}

TEST_F(SceneCommands, StatusCleanClearsTheStaleFlagAndStaleIgnoresTheLock) {
    const std::string& id = book.scenes[1].id;
    db->exec("UPDATE scenes SET synopsis_stale = 1");
    // Only "clean" resets the stale flag; "modified" changes the status and leaves the flag at 1.
    update_scene_status(*db, id, "modified");
    EXPECT_EQ(value("SELECT status || synopsis_stale FROM scenes WHERE id = '" + id + "'"), "modified1");
    update_scene_status(*db, id, "clean");
    EXPECT_EQ(value("SELECT status || synopsis_stale FROM scenes WHERE id = '" + id + "'"), "clean0");
    lock();
    set_synopsis_stale(*db, id, true);
    EXPECT_EQ(value("SELECT synopsis_stale FROM scenes WHERE id = '" + id + "'"), "1");
    EXPECT_EQ(failure_of([&] { update_scene_status(*db, id, "draft"); }),
              "Invalid project: Book is locked (status: final). Change the status to edit.");
    // An id that matches no scene is silently accepted.
    set_synopsis_stale(*db, "missing", true);
}

TEST_F(SceneCommands, DeleteSceneSoftDeletesAndRemovesTheFileButKeepsTheLastLiveScene) {
    Scene only = book.scenes[1];
    EXPECT_EQ(failure_of([&] { delete_scene(*db, root, only.id, chapter_a); }),
              "Invalid project: Cannot delete the last scene in a chapter");
    Scene second = add_scene(*db, root, chapter_a);
    delete_scene(*db, root, only.id, chapter_a);
    EXPECT_FALSE(file_exists(only.manuscript_path));
    // Deleting does not close the gap: the remaining scene stays at 1.
    EXPECT_EQ(layout(chapter_a), "0* 1");
    // The row keeps its path although the file is gone.
    EXPECT_EQ(value("SELECT manuscript_path FROM scenes WHERE id = '" + only.id + "'"), only.manuscript_path);
    for (const Scene& listed : get_workspace_data(*db).scenes) EXPECT_NE(listed.id, only.id);
    // The chapter has two rows but one live scene, and only live scenes count towards the minimum
    // of one.
    EXPECT_EQ(failure_of([&] { delete_scene(*db, root, second.id, chapter_a); }),
              "Invalid project: Cannot delete the last scene in a chapter");
    // The refusal has to come before the file is touched, or the last scene would lose its text.
    EXPECT_TRUE(file_exists(second.manuscript_path));
}

TEST_F(SceneCommands, DeleteSceneRefusesAChapterIdThatIsNotTheScenesOwn) {
    // Chapter B has two live scenes, so its count would allow a deletion; the scene is A's only one.
    add_scene(*db, root, chapter_b);
    Scene only = book.scenes[1];
    EXPECT_EQ(failure_of([&] { delete_scene(*db, root, only.id, chapter_b); }),
              "Invalid project: Scene does not belong to this chapter");
    EXPECT_EQ(layout(chapter_a), "0");
    EXPECT_TRUE(file_exists(only.manuscript_path));
    // An unknown scene fails while its row is being looked up, so the message is the database's
    // and not the one about chapters.
    EXPECT_EQ(failure_of([&] { delete_scene(*db, root, "missing", chapter_b); }),
              "Invalid project: Database error: Query returned no rows");
}

TEST_F(SceneCommands, DuplicateSceneAddsABlankSceneAfterTheSource) {
    std::vector<Scene> scenes = three_scenes(chapter_a);
    db->exec("UPDATE scenes SET synopsis = 'text', status = 'clean'");
    // The source is at 1, so the copy takes 2 and the scene that was there moves to 3. Synopsis
    // and status are not carried over: the copy starts empty and as a draft.
    Scene copy = duplicate_scene(*db, root, scenes[1].id);
    EXPECT_EQ(copy.sort_order, 2);
    EXPECT_EQ(copy.synopsis, "");
    EXPECT_EQ(copy.status, "draft");
    EXPECT_EQ(position_of(scenes[2]), "3");
    EXPECT_TRUE(file_exists(copy.manuscript_path));
    // "published" locks a book just as "final" does.
    lock("published");
    EXPECT_EQ(failure_of([&] { duplicate_scene(*db, root, scenes[1].id); }),
              "Invalid project: Book is locked (status: published). Change the status to edit.");
}

TEST_F(SceneCommands, ReorderScenesIgnoresTheLock) {
    std::vector<Scene> scenes = three_scenes(chapter_a);
    lock();
    // Positions are indexes in the given list, and an unknown id still uses one up: 0, then a gap
    // at 1, then 2. The scene left out keeps its old position, 1.
    reorder_scenes(*db, {scenes[2].id, "unknown", scenes[0].id});
    EXPECT_EQ(position_of(scenes[2]), "0");
    EXPECT_EQ(position_of(scenes[0]), "2");
    EXPECT_EQ(position_of(scenes[1]), "1");
}

TEST_F(SceneCommands, MoveSceneShiftsTheTargetAndRenumbersTheSource) {
    std::vector<Scene> in_a = three_scenes(chapter_a);
    Scene b0 = new_scene(value("SELECT id FROM scenes WHERE chapter_id = '" + chapter_b + "'"), chapter_b, 0);
    Scene b1 = add_scene(*db, root, chapter_b);
    // Chapter A holds 0, 1, 2 and B holds 0, 1. B's scenes move up to 1 and 2 to make room at 0,
    // and the two left in A are renumbered to 0 and 1.
    move_scene(*db, in_a[1].id, chapter_b, 0);
    EXPECT_EQ(value("SELECT chapter_id FROM scenes WHERE id = '" + in_a[1].id + "'"), chapter_b);
    EXPECT_EQ(position_of(in_a[1]), "0");
    EXPECT_EQ(position_of(b0), "1");
    EXPECT_EQ(position_of(b1), "2");
    EXPECT_EQ(position_of(in_a[0]), "0");
    EXPECT_EQ(position_of(in_a[2]), "1");

    // Within its own chapter a move changes nothing.
    move_scene(*db, in_a[2].id, chapter_a, 0);
    EXPECT_EQ(position_of(in_a[2]), "1");
}

TEST_F(SceneCommands, MoveSceneRefusals) {
    Scene only_a = book.scenes[1];
    Scene deleted = add_scene(*db, root, chapter_a);
    // With its second scene marked deleted, chapter A has one live scene, so moving that one out
    // must be refused.
    db->exec("UPDATE scenes SET deleted_at = 'x' WHERE id = '" + deleted.id + "'");
    add_scene(*db, root, chapter_b);
    struct Case {
        std::string scene, target, failure;
    };
    // An empty failure means the move is accepted. The order of the checks shows here: a chapter's
    // only scene headed for or from front matter gets the front matter message, not the last-scene
    // one, and a move within its own chapter passes although it is the last.
    const Case cases[] = {
        {only_a.id, chapter_b, "Invalid project: Cannot move the last scene out of a chapter"},
        {only_a.id, front, "Invalid project: Cannot move scenes between front matter and regular chapters"},
        {book.scenes[0].id, chapter_b, "Invalid project: Cannot move scenes between front matter and regular chapters"},
        {only_a.id, "no-such-chapter", "Invalid project: Database error: Query returned no rows"},
        {"no-such-scene", chapter_b, "Invalid project: Database error: Query returned no rows"},
        {only_a.id, chapter_a, ""},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(failure_of([&] { move_scene(*db, item.scene, item.target, 0); }), item.failure) << item.target;
    }
    EXPECT_EQ(layout(chapter_a), "0 1*");
    EXPECT_EQ(layout(chapter_b), "0 1");
}

TEST_F(SceneCommands, MoveSceneChecksTheLockOfTheScenesOwnBook) {
    BookWithContents other = add_book(*db, root, "Other");
    std::string other_chapter = other.chapters[1].id;
    // Both chapters get a second scene, so the last-scene rule cannot be what refuses a move.
    Scene from_other = add_scene(*db, root, other_chapter);
    Scene from_locked = add_scene(*db, root, chapter_a);
    lock();
    // The target book is locked and the move still succeeds, because only the book the scene
    // leaves is checked. The opposite direction fails.
    move_scene(*db, from_other.id, chapter_a, 0);
    EXPECT_EQ(value("SELECT chapter_id FROM scenes WHERE id = '" + from_other.id + "'"), chapter_a);
    EXPECT_EQ(failure_of([&] { move_scene(*db, from_locked.id, other_chapter, 0); }),
              "Invalid project: Book is locked (status: final). Change the status to edit.");
}

TEST_F(SceneCommands, AFailedMoveChangesNothing) {
    std::vector<Scene> in_a = three_scenes(chapter_a);
    // Moving the first scene leaves those at 1 and 2 to be renumbered to 0 and 1. The trigger
    // aborts the step from 2 to 1, and its chapter condition lets B's own shift from 0 to 1 pass,
    // so the failure falls in the middle of the work.
    db->exec("CREATE TRIGGER refuse_renumber BEFORE UPDATE OF sort_order ON scenes WHEN NEW.sort_order = 1 "
             "AND OLD.chapter_id = '" + chapter_a + "' BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    EXPECT_EQ(failure_of([&] { move_scene(*db, in_a[0].id, chapter_b, 0); }),
              "Invalid project: Database error: refused by test");
    EXPECT_EQ(layout(chapter_a), "0 1 2");
    EXPECT_EQ(layout(chapter_b), "0");
    // SQLite reports autocommit only while no transaction is open, so this proves that the failed
    // move did not leave one behind.
    EXPECT_TRUE(sqlite3_get_autocommit(db->getHandle()));
}

}  // namespace
}  // namespace pagora::workspace::testing
