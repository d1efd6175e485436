/*
 * Carries out scene changes by joining three parts: a lock test on the book, the row change, and
 * work on the manuscript files. The lock test comes before any write, so a refusal leaves rows and
 * files alone. New scenes get their row first and their file second; a deletion also changes the
 * row before it touches a file.
 */
#include "base/app_error.h"
#include "base/best_effort.h"
#include "database/access.h"
#include "database/connection.h"
#include "workspace/book_lock.h"
#include "workspace/manuscript_paths.h"
#include "workspace/workspace_commands.h"

using pagora::base::best_effort;

namespace pagora::workspace {

namespace {

// Row and file have to exist together: reconciliation soft-deletes a live scene whose file is
// missing.
Scene with_file(const Root& root, Scene made) {
    ensure_manuscript_file(root, made.manuscript_path);
    return made;
}

}  // namespace

Scene add_scene(SQLite::Database& conn, const Root& root, const std::string& chapter_id) {
    ensure_chapter_book_editable(conn, chapter_id);
    return with_file(root, insert_scene_row(conn, chapter_id));
}

Scene insert_scene_at(SQLite::Database& conn, const Root& root, const std::string& chapter_id, std::int32_t position) {
    ensure_chapter_book_editable(conn, chapter_id);
    return with_file(root, insert_scene_row_at(conn, chapter_id, position));
}

void update_scene_fields(SQLite::Database& conn, const std::string& id, const SceneFields& fields) {
    ensure_scene_book_editable(conn, id);
    update_scene_row(conn, id, fields);
}

void update_scene_status(SQLite::Database& conn, const std::string& id, const std::string& status) {
    ensure_scene_book_editable(conn, id);
    // One transaction covers the status and the stale flag. Only "clean" clears the flag; other
    // statuses leave it as it is.
    db::Transaction change(conn);
    update_scene_status_row(conn, id, status);
    if (status == "clean") set_synopsis_stale_row(conn, id, false);
    change.commit();
}

void set_synopsis_stale(SQLite::Database& conn, const std::string& id, bool stale) {
    set_synopsis_stale_row(conn, id, stale);
}

namespace {

std::function<void(const Root&, const std::vector<std::string>&)>& scene_deleted_hook() {
    static std::function<void(const Root&, const std::vector<std::string>&)> hook;
    return hook;
}

}  // namespace

void set_scene_deleted_hook(std::function<void(const Root&, const std::vector<std::string>&)> hook) {
    scene_deleted_hook() = std::move(hook);
}

void delete_scene(SQLite::Database& conn, const Root& root, const std::string& id, const std::string& chapter_id) {
    // The lock and the last-scene rule are those of the scene's own chapter, which must be the one given.
    require_scene_in_chapter(conn, id, chapter_id);
    ensure_chapter_book_editable(conn, chapter_id);
    std::vector<std::string> paths = scene_manuscript_paths(conn, id);
    // The row goes first because this call can still refuse, for example for the chapter's last
    // scene, and the files must then survive. A file left behind afterwards would make the next
    // reconciliation restore the scene.
    delete_scene_row(conn, id, chapter_id);
    delete_manuscript_files(root, paths);
    if (scene_deleted_hook()) {
        best_effort("run the scene-deleted hook", [&] {
            scene_deleted_hook()(root, paths);
        });
    }
}

Scene duplicate_scene(SQLite::Database& conn, const Root& root, const std::string& source_id) {
    ensure_scene_book_editable(conn, source_id);
    db::Transaction change(conn);
    auto [chapter_id, position] = db::query_one(
        conn, "SELECT chapter_id, sort_order FROM scenes WHERE id = ?1",
        [](const db::Row& row) { return std::pair{row.text(0), row.int32(1)}; }, source_id);
    // The new scene takes only its chapter and place from the source. With the source at 2, scenes
    // from 3 upwards move up by one and the new one gets 3.
    Scene scene = insert_scene_row_at(conn, chapter_id, position + 1);
    change.commit();
    return with_file(root, scene);
}

void reorder_scenes(SQLite::Database& conn, const std::vector<std::string>& scene_ids) {
    set_scene_sort_order(conn, scene_ids);
}

void move_scene(SQLite::Database& conn, const std::string& scene_id, const std::string& target_chapter_id,
                std::int32_t position) {
    ensure_scene_book_editable(conn, scene_id);
    move_scene_row(conn, scene_id, target_chapter_id, position);
}

}  // namespace pagora::workspace
