/*
 * Compares the ids taken from file names in the manuscripts folder with the ids of the scene rows,
 * and changes rows, not files, until they agree. Both entry points list the folder first, then
 * load the rows and run reconcile_rows inside one transaction. They differ in the failure handler
 * they pass: the command's handler throws and so abandons the transaction, while the opening's
 * handler logs and lets the remaining steps go on.
 */
#include "workspace/scene_reconciliation.h"

#include <algorithm>
#include <functional>
#include <set>
#include <system_error>

#include "base/app_error.h"
#include "base/logging.h"
#include "database/access.h"
#include "database/columns.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "text/utf8_text.h"

using pagora::db::project_layout;
using pagora::text::lossy_utf8;

namespace pagora::workspace {

namespace fs = std::filesystem;

namespace {

const db::Columns<SceneFileRow>& scene_file_columns() {
    using db::column;
    // The same definition produces the SELECT list and reads the row, so the two cannot drift
    // apart in column order. The last entry is an expression that turns the deletion time into a
    // flag.
    static const db::Columns<SceneFileRow> columns{
        column("id", &SceneFileRow::id),
        column("chapter_id", &SceneFileRow::chapter_id),
        column("manuscript_path", &SceneFileRow::manuscript_path),
        column("(deleted_at IS NOT NULL)", &SceneFileRow::deleted),
    };
    return columns;
}

}  // namespace

SceneFileRow row_to_scene_file(const db::Row& row) { return scene_file_columns().read(row); }

std::vector<SceneFileRow> load_scene_file_index(SQLite::Database& conn) {
    // Soft-deleted rows are loaded too. Without them no scene could be restored, and their files
    // would be taken for orphans and inserted again under an id already in use.
    return db::query_list(conn, "SELECT " + scene_file_columns().list() + " FROM scenes", row_to_scene_file);
}

void restore_scene(SQLite::Database& conn, const std::string& scene_id) {
    db::execute(conn, "UPDATE scenes SET deleted_at = NULL, synopsis_stale = 1 WHERE id = ?1", scene_id);
}

void soft_delete_scene(SQLite::Database& conn, const std::string& scene_id) {
    // The deleted_at condition keeps the first deletion time when the scene is already deleted.
    db::execute(conn,
                "UPDATE scenes SET deleted_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
                "WHERE id = ?1 AND deleted_at IS NULL",
                scene_id);
}

Scene recover_orphan_scene(SQLite::Database& conn, const std::string& scene_id, const std::string& chapter_id,
                           const std::string& manuscript_path) {
    // Only live scenes count for the position; the query yields -1 for a chapter that has none.
    std::int32_t position = db::next_position(
        conn, "SELECT COALESCE(MAX(sort_order), -1) FROM scenes WHERE chapter_id = ?1 AND deleted_at IS NULL",
        chapter_id);
    db::execute(conn,
                "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis_stale) "
                "VALUES (?1, ?2, ?3, ?4, 1)",
                scene_id, chapter_id, position, manuscript_path);
    // The record is built in memory, not read back, so the path and the stale flag are set by hand
    // to match the row just inserted.
    Scene scene = new_scene(scene_id, chapter_id, position);
    scene.manuscript_path = manuscript_path;
    scene.synopsis_stale = true;
    return scene;
}

std::optional<std::vector<std::string>> list_scene_file_ids(const fs::path& manuscripts) {
    std::error_code error;
    fs::directory_iterator entries(manuscripts, error);
    // Nothing and an empty list mean different things to the callers. An empty list says that no
    // scene has a file, which soft-deletes the live scenes that have a path; nothing makes them
    // stop before any change.
    if (error) return std::nullopt;
    std::vector<std::string> ids;
    // An iterator that fails to advance becomes the end iterator, so the loop ends the same way
    // after an error as after the last entry. Only the test of the error below tells them apart.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = lossy_utf8(entries->path().filename().native());
        if (name.size() >= 3 && name.ends_with(".md")) ids.push_back(name.substr(0, name.size() - 3));
    }
    if (error) return std::nullopt;  // a listing cut short is no listing
    return ids;
}

namespace {

/// How a failed step is met: the command stops, the opening logs and goes on.
using FailureHandler = std::function<void(const char* what, const std::string& id, const AppError& error)>;

/// The first regular chapter of the project, or nothing.
std::optional<std::string> first_regular_chapter(SQLite::Database& conn) {
    try {
        return db::query_optional(conn,
                                  "SELECT id FROM chapters WHERE chapter_type != 'front_matter' "
                                  "ORDER BY sort_order LIMIT 1",
                                  [](const db::Row& row) { return row.text(0); });
    } catch (const AppError&) {
        // A failed look-up counts as having no chapter: orphans are then left alone, but restoring
        // and soft-deleting still go on.
        return std::nullopt;
    }
}

template <class Step>
bool attempt(const FailureHandler& on_failure, const char* what, const std::string& id, Step&& step) {
    try {
        step();
        return true;
    } catch (const AppError& error) {
        // A handler that throws leaves attempt, and reconcile_rows with it; one that returns turns
        // the failure into false and the loop continues.
        on_failure(what, id, error);
        return false;
    }
}

/// The shared algorithm over a listed folder and a loaded index.
ReconcileResult reconcile_rows(SQLite::Database& conn, const std::vector<std::string>& file_ids,
                               const std::vector<SceneFileRow>& index, const std::optional<std::string>& chapter_id,
                               const std::optional<std::string>& orphan_chapter, const FailureHandler& on_failure) {
    // For example, with files a and c, a deleted row a and a live row b that has a path, a is
    // restored, b is soft-deleted and c is recovered.
    ReconcileResult result;
    const std::set<std::string> files(file_ids.begin(), file_ids.end());
    std::set<std::string> known;
    for (const SceneFileRow& row : index) {
        // Recorded before the chapter filter, so that a file belonging to a scene of another
        // chapter is not mistaken for an orphan when only one chapter is reconciled.
        known.insert(row.id);
        if (chapter_id && row.chapter_id != *chapter_id) continue;
        // The match is by id alone; the stored path is tested only for being empty.
        bool has_file = files.contains(row.id);
        if (has_file && row.deleted) {
            if (attempt(on_failure, "restore", row.id, [&] { restore_scene(conn, row.id); })) {
                result.restored.push_back(row.id);
            }
        } else if (!has_file && !row.deleted && !row.manuscript_path.empty()) {
            // A scene without a path has no file to miss.
            if (attempt(on_failure, "soft-delete", row.id, [&] { soft_delete_scene(conn, row.id); })) {
                result.soft_deleted.push_back(row.id);
            }
        }
    }
    if (!orphan_chapter || orphan_chapter->empty()) return result;
    // The set gives each id once and in sorted order, so orphans are appended to the chapter in
    // the order of their ids.
    for (const std::string& id : files) {
        if (known.contains(id)) continue;
        if (attempt(on_failure, "recover", id,
                    [&] { recover_orphan_scene(conn, id, *orphan_chapter, manuscript_path_for(id)); })) {
            result.recovered.push_back(id);
        }
    }
    return result;
}

std::shared_ptr<spdlog::logger> commands_logger() {
    static auto logger = logging::target("app_lib::commands");
    return logger;
}

}  // namespace

ReconcileResult reconcile_scenes(SQLite::Database& conn, const fs::path& root,
                                 const std::optional<std::string>& chapter_id) {
    std::optional<std::vector<std::string>> file_ids = list_scene_file_ids(project_layout(root).manuscripts);
    if (!file_ids) return {};
    db::Transaction change(conn);
    std::vector<SceneFileRow> index = load_scene_file_index(conn);
    std::optional<std::string> orphan_chapter = chapter_id ? chapter_id : first_regular_chapter(conn);
    // Throwing here skips the commit below, so steps that had already succeeded are not kept
    // either.
    ReconcileResult result = reconcile_rows(conn, *file_ids, index, chapter_id, orphan_chapter,
                                            [](const char*, const std::string&, const AppError& error) { throw error; });
    change.commit();
    return result;
}

void reconcile_scenes_on_open(SQLite::Database& conn, const fs::path& root) {
    auto log = commands_logger();
    std::optional<std::vector<std::string>> file_ids = list_scene_file_ids(project_layout(root).manuscripts);
    if (!file_ids) return;
    try {
        db::Transaction change(conn);
        std::vector<SceneFileRow> index;
        try {
            index = load_scene_file_index(conn);
        } catch (const AppError& error) {
            log->warn("reconcile_scenes_on_open: failed to read scenes: {}", error.message());
            // Leaves before the commit and before any row was changed.
            return;
        }
        // Failed steps are logged and left out, and the commit below keeps those that worked.
        reconcile_rows(conn, *file_ids, index, std::nullopt, first_regular_chapter(conn),
                       [&](const char* what, const std::string& id, const AppError& error) {
                           log->warn("reconcile_scenes_on_open: failed to {} {}: {}", what, id, error.message());
                       });
        change.commit();
    } catch (const AppError& error) {
        // Catches what the handler does not see, such as a failing commit, so that an AppError
        // from the database work does not stop the opening.
        log->warn("reconcile_scenes_on_open: {}", error.message());
    }
}

}  // namespace pagora::workspace
