/*
 * Exposes scene reconciliation as one command, run on a project's folder and database together,
 * and describes its result for JSON.
 */
#include "workspace/scene_reconciliation.h"

#include "database/connection.h"
#include "database/project_layout.h"
#include "ipc/command.h"
#include "json/record.h"

using pagora::db::existing_project_dir;
using pagora::db::open_existing_project_database;

namespace pagora::workspace {

namespace fs = std::filesystem;

// The unnamed pointer is never read; its type alone selects this overload. The record is built on
// the first call and lives until the program ends, so the returned reference stays valid.
const json::Record<ReconcileResult>& json_record(const ReconcileResult*) {
    static const json::Record<ReconcileResult> record{"ReconcileResult", {
        json::field("restored", &ReconcileResult::restored),
        json::field("soft_deleted", &ReconcileResult::soft_deleted),
        json::field("recovered", &ReconcileResult::recovered),
    }};
    return record;
}

void register_reconciliation_commands(ipc::Registry& registry) {
    registry.add(ipc::command("reconcile_scenes", ipc::RunMode::within_call, {"projectId", "chapterId"},
                              [](const std::string& project, const std::optional<std::string>& chapter) {
                                  // Folder and connection come from the same project id, so files
                                  // and rows belong together. An absent chapter is passed on as an
                                  // empty optional.
                                  fs::path root = existing_project_dir(project);
                                  SQLite::Database conn = open_existing_project_database(project);
                                  return reconcile_scenes(conn, root, chapter);
                              }));
}

}  // namespace pagora::workspace
