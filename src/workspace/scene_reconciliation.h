/// Bringing the scene rows and the files of "manuscripts/" into agreement by file name: a scene whose
/// file exists is live, one whose file is missing is soft-deleted, and a file that no row names becomes
/// a new scene.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/statement.h"
#include "json/record_fwd.h"
#include "workspace/manuscript_records.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::workspace {

/// What one reconciliation changed, by scene id.
struct ReconcileResult {
    std::vector<std::string> restored;
    std::vector<std::string> soft_deleted;
    std::vector<std::string> recovered;
};
const json::Record<ReconcileResult>& json_record(const ReconcileResult*);

/// One row of `scenes`, live or soft-deleted, as reconciliation sees it.
struct SceneFileRow {
    std::string id;
    std::string chapter_id;
    std::string manuscript_path;
    bool deleted = false;
};
/// id, chapter_id, manuscript_path, (deleted_at IS NOT NULL).
SceneFileRow row_to_scene_file(const db::Row& row);

/// Every scene row, in the database's order.
std::vector<SceneFileRow> load_scene_file_index(SQLite::Database& conn);
/// Makes a soft-deleted scene live again and marks its synopsis stale.
void restore_scene(SQLite::Database& conn, const std::string& scene_id);
/// Marks a live scene deleted now.
void soft_delete_scene(SQLite::Database& conn, const std::string& scene_id);
/// Inserts a scene for an orphan file after the chapter's last live scene.
Scene recover_orphan_scene(SQLite::Database& conn, const std::string& scene_id, const std::string& chapter_id,
                           const std::string& manuscript_path);

/// The stems of the "{id}.md" entries directly in the manuscripts folder, or nothing when the folder
/// is missing or cannot be listed.
std::optional<std::vector<std::string>> list_scene_file_ids(const std::filesystem::path& manuscripts);

/// The command form: rows of `chapter_id` only when one is given (orphans then join that chapter,
/// otherwise the first regular chapter). A folder that cannot be listed changes nothing; a live scene
/// with an empty path is never soft-deleted. All changes are one transaction: a failure changes nothing.
ReconcileResult reconcile_scenes(SQLite::Database& conn, const std::filesystem::path& root,
                                 const std::optional<std::string>& chapter_id);

/// The form an opening runs: the same changes over the whole project, with failures logged and skipped.
void reconcile_scenes_on_open(SQLite::Database& conn, const std::filesystem::path& root);

void register_reconciliation_commands(ipc::Registry& registry);

}  // namespace pagora::workspace
