/*
 * Holds the SQL for scene rows, and the sort_order shift shared with books and chapters. No book
 * lock is tested and no file is touched here; callers do both. Deletion only sets deleted_at, so
 * each query has to choose whether deleted rows count: positions for appending and the last-scene
 * rule look at live scenes, while the path look-ups include deleted ones. Changes that take
 * several statements run in a transaction.
 */
#include "workspace/manuscript_rows.h"

#include "base/app_error.h"
#include "database/access.h"
#include "database/project_layout.h"
#include "database/sql_utils.h"

using pagora::db::new_uuid;

namespace pagora::workspace {

namespace {

std::int64_t live_scene_count(SQLite::Database& conn, const std::string& chapter_id) {
    return db::query_int64(conn, "SELECT COUNT(*) FROM scenes WHERE chapter_id = ?1 AND deleted_at IS NULL",
                           chapter_id);
}

// Leaves the position to the caller, who must have found or freed it in the same transaction.
Scene insert_scene(SQLite::Database& conn, const std::string& chapter_id, std::int32_t position) {
    Scene scene = new_scene(new_uuid(), chapter_id, position);
    db::execute(conn, "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES (?1, ?2, ?3, ?4)",
                scene.id, scene.chapter_id, scene.sort_order, scene.manuscript_path);
    return scene;
}

constexpr std::string_view scene_position_update = "UPDATE scenes SET sort_order = ?2 WHERE id = ?1";

std::vector<std::string> readable_paths(SQLite::Database& conn, const char* query, const std::string& id) {
    return db::database_errors([&] {
        db::Statement statement(conn, query);
        statement.bind_all(id);
        return db::query_string_list(statement);
    });
}

}  // namespace

std::vector<std::string> book_manuscript_paths(SQLite::Database& conn, const std::string& book_id) {
    // Scenes carry no book id, so the book is reached through the chapter. Soft-deleted scenes are
    // included because nothing filters on deleted_at.
    return readable_paths(conn,
                          "SELECT s.manuscript_path FROM scenes s JOIN chapters c ON c.id = s.chapter_id "
                          "WHERE c.book_id = ?1 AND s.manuscript_path != ''",
                          book_id);
}

std::vector<std::string> chapter_manuscript_paths(SQLite::Database& conn, const std::string& chapter_id) {
    return readable_paths(conn, "SELECT manuscript_path FROM scenes WHERE chapter_id = ?1 AND manuscript_path != ''",
                          chapter_id);
}

std::vector<std::string> scene_manuscript_paths(SQLite::Database& conn, const std::string& scene_id) {
    return readable_paths(conn, "SELECT manuscript_path FROM scenes WHERE id = ?1 AND manuscript_path != ''",
                          scene_id);
}

// Opens a gap at the position by moving it and everything after it up by one. With siblings at 0,
// 1 and 2 and position 1, they end at 0, 2 and 3, and 1 is free. Soft-deleted scenes are shifted
// as well.
void shift_sort_orders(SQLite::Database& conn, SiblingTable table, const std::optional<std::string>& parent_id,
                       std::int32_t position) {
    const char* query = nullptr;
    switch (table) {
    case SiblingTable::books: query = "UPDATE books SET sort_order = sort_order + 1 WHERE sort_order >= ?1"; break;
    case SiblingTable::chapters:
        query = "UPDATE chapters SET sort_order = sort_order + 1 WHERE sort_order >= ?2 AND book_id = ?1";
        break;
    case SiblingTable::scenes:
        query = "UPDATE scenes SET sort_order = sort_order + 1 WHERE sort_order >= ?2 AND chapter_id = ?1";
        break;
    }
    // The books query has no parent, so the position is its first parameter; in the other two the
    // parent is first and the position second.
    if (table == SiblingTable::books) db::execute(conn, query, position);
    else db::execute(conn, query, parent_id.value_or(std::string()), position);
}

std::string chapter_of_scene(SQLite::Database& conn, const std::string& scene_id) {
    return db::query_one(conn, "SELECT chapter_id FROM scenes WHERE id = ?1", db::read_text_column0, scene_id);
}

void require_scene_in_chapter(SQLite::Database& conn, const std::string& scene_id, const std::string& chapter_id) {
    if (chapter_of_scene(conn, scene_id) != chapter_id) {
        throw AppError::invalid("Scene does not belong to this chapter");
    }
}

Scene insert_scene_row(SQLite::Database& conn, const std::string& chapter_id) {
    // The position is read inside the writing transaction, so parallel writers never share one.
    db::Transaction change(conn);
    // The -1 makes the first scene of an empty chapter start at 0; with live scenes at 0 to 2 the
    // next one gets 3.
    auto last = db::query_int64(
        conn, "SELECT COALESCE(MAX(sort_order), -1) FROM scenes WHERE chapter_id = ?1 AND deleted_at IS NULL",
        chapter_id);
    Scene scene = insert_scene(conn, chapter_id, static_cast<std::int32_t>(last + 1));
    change.commit();
    return scene;
}

Scene insert_scene_row_at(SQLite::Database& conn, const std::string& chapter_id, std::int32_t position) {
    db::Transaction change(conn);
    // Shifting has to come before the insert, or the new scene would be moved up along with its
    // neighbours.
    shift_sort_orders(conn, SiblingTable::scenes, chapter_id, position);
    Scene scene = insert_scene(conn, chapter_id, position);
    change.commit();
    return scene;
}

void update_scene_row(SQLite::Database& conn, const std::string& scene_id, const SceneFields& fields) {
    // Every listed field is overwritten, so the caller must pass the full set and not only what
    // changed. A non-empty synopsis also clears the stale flag; an empty one leaves the flag as it
    // was.
    db::execute(conn,
                "UPDATE scenes SET synopsis = ?2, outline_notes = ?3, pov_character_id = ?4, location_id = ?5, "
                "event_id = ?6, event_position = ?7, scene_type = ?8, character_ids = ?9, item_ids = ?10, tags = ?11, "
                "synopsis_stale = CASE WHEN ?2 != '' THEN 0 ELSE synopsis_stale END, "
                "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                scene_id, fields.synopsis, fields.outline_notes, fields.pov_character_id, fields.location_id,
                fields.event_id, fields.event_position, fields.scene_type, fields.character_ids, fields.item_ids,
                fields.tags);
}

void update_scene_status_row(SQLite::Database& conn, const std::string& scene_id, const std::string& status) {
    db::execute(conn,
                "UPDATE scenes SET status = ?2, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                scene_id, status);
}

void set_synopsis_stale_row(SQLite::Database& conn, const std::string& scene_id, bool stale) {
    db::execute(conn,
                "UPDATE scenes SET synopsis_stale = ?2, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
                "WHERE id = ?1",
                scene_id, stale);
}

void set_scene_sort_order(SQLite::Database& conn, const std::vector<std::string>& scene_ids) {
    db::reorder_by_list(conn, scene_position_update, scene_ids);
}

void move_scene_row(SQLite::Database& conn, const std::string& scene_id, const std::string& target_chapter_id,
                    std::int32_t position) {
    std::string current = chapter_of_scene(conn, scene_id);
    // A move within the same chapter does nothing and ignores the position; reorder_scenes is the
    // way to change the order there.
    if (current == target_chapter_id) return;
    // The target must be a chapter row; the scene's own chapter always is.
    std::string target_type = chapter_type_of(conn, target_chapter_id);
    if (chapter_type_or_regular(conn, current) != target_type) {
        throw AppError::invalid("Cannot move scenes between front matter and regular chapters");
    }
    // Counts live scenes only, so a chapter with one live and several deleted scenes still refuses
    // the move.
    if (live_scene_count(conn, current) < 2) throw AppError::invalid("Cannot move the last scene out of a chapter");

    db::Transaction change(conn);
    // The gap in the target chapter is opened before the scene arrives, so that the scene itself
    // is not shifted.
    shift_sort_orders(conn, SiblingTable::scenes, target_chapter_id, position);
    db::execute(conn, "UPDATE scenes SET chapter_id = ?2, sort_order = ?3 WHERE id = ?1", scene_id, target_chapter_id,
                position);
    // Read after the move, so the moved scene is no longer in the list; otherwise the renumbering
    // would overwrite the position it was just given in the target chapter.
    std::vector<std::string> remaining =
        db::query_list(conn, "SELECT id FROM scenes WHERE chapter_id = ?1 AND deleted_at IS NULL ORDER BY sort_order",
                       db::read_text_column0, current);
    db::reorder_by_list(conn, scene_position_update, remaining);
    change.commit();
}

void delete_scene_row(SQLite::Database& conn, const std::string& scene_id, const std::string& chapter_id) {
    require_scene_in_chapter(conn, scene_id, chapter_id);
    // At least two live scenes are needed, so one remains after the deletion.
    if (live_scene_count(conn, chapter_id) < 2) throw AppError::invalid("Cannot delete the last scene in a chapter");
    // The other scenes keep their positions: deleting 1 from 0, 1 and 2 leaves 0 and 2. The order
    // still holds, and appending continues after the highest live position.
    db::execute(conn, "UPDATE scenes SET deleted_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1", scene_id);
}

}  // namespace pagora::workspace
