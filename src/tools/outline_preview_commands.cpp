/*
 * Carries an accepted outline plan into the project's database and registers the commands with
 * which the interface accepts or dismisses a preview. Applying checks its input and the book lock,
 * then changes the rows and makes scene files inside one transaction, and then takes a snapshot
 * and reads the tree again for the answer. Files made on the way stay only if the commit succeeds.
 * The snapshot follows the commit, so a failed snapshot leaves the plan applied and is merely
 * logged.
 */
#include <spdlog/spdlog.h>

#include "base/app_error.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "ipc/command.h"
#include "json/record.h"
#include "tools/outline_operations.h"
#include "tools/outline_preview.h"
#include "vcs/snapshot_repository.h"
#include "workspace/book_lock.h"
#include "workspace/manuscript_paths.h"
#include "workspace/structure_queries.h"

using pagora::db::existing_project_dir;
using pagora::db::open_existing_project_database;

namespace pagora::tools {

// The pointer is never read; its type alone picks this overload.
const json::Record<OutlineApplyResult>& json_record(const OutlineApplyResult*) {
    using json::field;
    static const json::Record<OutlineApplyResult> record{"OutlineApplyResult", {
        field("summary", &OutlineApplyResult::summary),
        field("workspace", &OutlineApplyResult::workspace),
    }};
    return record;
}

std::string outline_commit_message(const std::string& summary) {
    // Without a line break find gives npos and substr takes the whole summary. "Added 2
    // chapters\r\nMoved 1 scene" becomes "Outline: Added 2 chapters".
    std::string headline = summary.substr(0, summary.find('\n'));
    if (!headline.empty() && headline.back() == '\r') headline.pop_back();
    return "Outline: " + (summary.empty() ? std::string("update") : headline);
}

namespace {

/// Scene files made for a plan, removed again unless the plan's commit went through.
class MadeFiles {
public:
    MadeFiles() = default;
    MadeFiles(const MadeFiles&) = delete;
    MadeFiles& operator=(const MadeFiles&) = delete;
    // Also runs while an exception unwinds, so removal uses the error_code form, which reports a
    // failure without throwing.
    ~MadeFiles() {
        for (const std::filesystem::path& path : paths_) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
    /// Makes the scene's file when it is missing, and remembers it.
    void ensure(const std::filesystem::path& root, const std::string& relative) {
        auto full = workspace::resolve_manuscript_path(root, relative);
        if (!full) return;
        std::error_code error;
        // symlink_status looks at the link itself, so even a dangling link counts as present. A
        // file found here is not remembered, and a rollback therefore never deletes it.
        if (std::filesystem::exists(std::filesystem::symlink_status(*full, error))) return;
        workspace::ensure_manuscript_file(root, relative);
        if (std::filesystem::exists(std::filesystem::symlink_status(*full, error))) paths_.push_back(*full);
    }
    void keep() { paths_.clear(); }

private:
    std::vector<std::filesystem::path> paths_;
};

}  // namespace

OutlineApplyResult apply_outline_preview(const std::string& project_id, const std::string& book_id,
                                         const json::Json& operations) {
    SQLite::Database conn = open_existing_project_database(project_id);
    if (!operations.is_array()) throw AppError::invalid("operations must be an array");
    if (auto refusal = workspace::book_lock_refusal(conn, book_id)) throw AppError::invalid(*refusal);
    std::vector<json::Json> list(operations.begin(), operations.end());
    std::filesystem::path root = existing_project_dir(project_id);

    // The accepted plan is one transaction: a failure or a crash part-way leaves none of it. The files
    // of its new scenes are made once the rows are prepared, and removed again when it rolls back.
    OutlineOperationsOutcome outcome;
    {
        db::Transaction plan(conn);
        outcome = apply_outline_operation(conn, book_id, list);
        // Declared after the transaction, so it is destroyed first: on failure the new files go
        // before the rows roll back.
        MadeFiles made;
        try {
            // The scan takes no book id, so files are ensured for every scene it lists, not just
            // the plan's. An exception here is logged and the plan still commits.
            for (const workspace::Scene& scene : workspace::list_scenes(conn)) {
                if (!scene.manuscript_path.empty()) made.ensure(root, scene.manuscript_path);
            }
        } catch (const std::exception& error) {
            spdlog::warn("outline apply: manuscript files not ensured: {}", error.what());
        }
        plan.commit();
        // Must follow the commit: if that throws, the paths are still held and the destructor
        // removes the files.
        made.keep();
    }
    if (outcome.applied_count > 0) {
        try {
            vcs::commit_all(root, outline_commit_message(outcome.summary));
        } catch (const std::exception& error) {
            spdlog::warn("outline apply: no snapshot: {}", error.what());
        }
    }
    // Read after the commit, so an exception here reaches the caller although the plan is already
    // stored.
    return OutlineApplyResult{outcome.summary, workspace::load_manuscript_tree(conn)};
}

void register_outline_preview_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("apply_outline_preview", RunMode::within_call, {"projectId", "bookId", "operations"},
                              [](const std::string& project_id, const std::string& book_id, const json::Json& operations) {
                                  return apply_outline_preview(project_id, book_id, operations);
                              }));
    // The back end keeps no outline-preview state; the interface clears its own.
    registry.add(ipc::command("dismiss_outline_preview", RunMode::within_call, {}, [] {}));
}

}  // namespace pagora::tools
