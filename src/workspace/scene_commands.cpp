#include "app/app_error.h"
#include "workspace/book_lock.h"
#include "workspace/manuscript_paths.h"
#include "workspace/sql_access.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace {

namespace {

Scene with_file(const Root& root, Scene made) {
    ensure_manuscript_file(root, made.manuscript_path);
    return made;
}

}  // namespace

Scene add_scene(SQLite::Database& db, const Root& root, const std::string& chapter_id) {
    ensure_chapter_book_editable(db, chapter_id);
    return with_file(root, insert_scene_row(db, chapter_id));
}

Scene insert_scene_at(SQLite::Database& db, const Root& root, const std::string& chapter_id, std::int32_t position) {
    ensure_chapter_book_editable(db, chapter_id);
    return with_file(root, insert_scene_row_at(db, chapter_id, position));
}

void update_scene_fields(SQLite::Database& db, const std::string& id, const SceneFields& fields) {
    ensure_scene_book_editable(db, id);
    update_scene_row(db, id, fields);
}

void update_scene_status(SQLite::Database& db, const std::string& id, const std::string& status) {
    ensure_scene_book_editable(db, id);
    sql::Savepoint change(db);
    update_scene_status_row(db, id, status);
    if (status == "clean") set_synopsis_stale_row(db, id, false);
    change.commit();
}

void set_synopsis_stale(SQLite::Database& db, const std::string& id, bool stale) {
    set_synopsis_stale_row(db, id, stale);
}

void delete_scene(SQLite::Database& db, const Root& root, const std::string& id, const std::string& chapter_id) {
    // The lock and the last-scene rule are those of the scene's own chapter, which must be the one given.
    require_scene_in_chapter(db, id, chapter_id);
    ensure_chapter_book_editable(db, chapter_id);
    std::vector<std::string> paths =
        sql::readable_text_list(db, "SELECT manuscript_path FROM scenes WHERE id = ?1 AND manuscript_path != ''", id);
    delete_scene_row(db, id, chapter_id);
    delete_manuscript_files(root, paths);
}

Scene duplicate_scene(SQLite::Database& db, const Root& root, const std::string& source_id) {
    ensure_scene_book_editable(db, source_id);
    auto [chapter_id, position] = sql::guarded([&] {
        db::Statement read(db, "SELECT chapter_id, sort_order FROM scenes WHERE id = ?1");
        read.bind_all(source_id);
        if (!read.step()) throw db::Error("Query returned no rows");
        const db::Row row = read.row();
        return std::pair{row.text(0), row.int32(1)};
    });
    return with_file(root, insert_scene_row_at(db, chapter_id, position + 1));
}

void reorder_scenes(SQLite::Database& db, const std::vector<std::string>& scene_ids) {
    set_scene_sort_order(db, scene_ids);
}

void move_scene(SQLite::Database& db, const std::string& scene_id, const std::string& target_chapter_id,
                std::int32_t position) {
    ensure_scene_book_editable(db, scene_id);
    move_scene_row(db, scene_id, target_chapter_id, position);
}

}  // namespace pagora::workspace
