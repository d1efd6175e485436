/*
 * Packs a project's working directory into its archive file and keeps the manifest, the sync
 * marker and the application state in step with it. A save resolves the directory, takes
 * AppDataLock and then ProjectWriteLock, clears leftovers, stamps the manifest, packs and then
 * writes the marker. Functions that need both locks take them in that order, since the opposite
 * order elsewhere could deadlock. close_project holds AppDataLock while save_project_archive takes
 * it again, so the lock has to allow nesting.
 */
#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "database/project_write_lock.h"
#include "files/app_paths.h"
#include "files/file_ops.h"
#include "files/tree_removal.h"
#include "files/write_targets.h"
#include "project/app_state.h"
#include "project/archive.h"
#include "project/backups.h"
#include "project/project_hooks.h"
#include "project/project_lifecycle.h"

using pagora::base::UtcDateTime;
using pagora::base::best_effort;
using pagora::base::utc_now;
using pagora::db::ProjectLayout;
using pagora::db::ProjectWriteLock;
using pagora::db::new_uuid;
using pagora::db::project_dir;
using pagora::db::project_layout;
using pagora::db::same_project_id;
using pagora::files::AppDataLock;
using pagora::files::TemporaryFile;
using pagora::files::check_regular_file_target;
using pagora::files::commit_temporary_file;
using pagora::files::io_error;
using pagora::files::is_application_file;
using pagora::files::metadata_readable;
using pagora::files::path_text;
using pagora::files::remove_archive_leftovers;
using pagora::files::remove_temporary_leftovers;
using pagora::files::remove_tree;
using pagora::files::temporary_path_beside;

namespace pagora::project {

namespace fs = std::filesystem;

namespace {

/// The working directory of an id, which must exist ("not_found" with the id otherwise).
fs::path existing_working_directory(const std::string& project_id) {
    fs::path working_directory = project_dir(project_id);
    if (!metadata_readable(working_directory)) throw AppError::not_found(project_id);
    return working_directory;
}

/// Reads the manifest, sets its change time to now and writes it back.
WorkspaceManifest touch_manifest(const fs::path& working_directory) {
    fs::path path = project_layout(working_directory).workspace_json;
    WorkspaceManifest manifest = read_workspace_manifest(path);
    // The callers stamp before they pack, so the archive carries the same change time as the
    // working directory.
    manifest.last_modified = UtcDateTime{utc_now()};
    write_workspace_manifest(manifest, path);
    return manifest;
}

/// Replaces the copied database of a cloned working directory with a consistent copy of the source.
void copy_database_consistently(const fs::path& source, const fs::path& copy) {
    ProjectLayout from = project_layout(source);
    ProjectLayout to = project_layout(copy);
    // A source without a database leaves the copy as the folder copy made it.
    if (!path_exists(from.database)) return;
    // The snapshot is built in a temporary file, so one that fails leaves the copied database in
    // place.
    TemporaryFile temporary(temporary_path_beside(copy, "database.sqlite"));
    if (!snapshot_database(from.database, temporary.path())) return;
    // The copied -wal and -shm files belong to the database about to be replaced. They go before
    // the snapshot moves in, because SQLite could otherwise apply the old log to the new file.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        fs::remove(fs::path(to.database.native() + suffix), ignored);
    }
    commit_temporary_file(temporary.path(), to.database);
    // Until the commit has succeeded the guard still owns the temporary file; after it there is
    // nothing left for the guard to look after.
    temporary.release();
}

// Fills in the two fields that project_info_from_manifest leaves blank: the working directory and
// the project file.
ProjectInfo info_of(const WorkspaceManifest& manifest, const fs::path& working_directory, const std::string& file) {
    ProjectInfo info = project_info_from_manifest(manifest);
    info.working_directory = path_text(working_directory);
    info.pagora_file_path = file;
    return info;
}

}  // namespace

// save_project_as and export_backup call this before they take a lock or change anything, so a
// refused target has no side effects.
void check_save_target(const fs::path& target) {
    if (is_application_file(target)) {
        throw AppError::invalid("Cannot save to " + path_text(target) +
                                ": it is one of the application's own files. Choose another location.");
    }
    check_regular_file_target(target, "Save");
}

void save_project_archive(const std::string& project_id) {
    fs::path working_directory = existing_working_directory(project_id);
    AppDataLock lock;
    // No write of ours into the project runs while it is packed, so each lands wholly before the pack or
    // wholly after the sync marker.
    ProjectWriteLock saving(working_directory, ProjectWriteLock::Mode::exclusive);
    remove_temporary_leftovers(working_directory);
    touch_manifest(working_directory);
    AppState state = load_app_state();
    RecentProject* entry = find_recent_project(state, project_id);
    // A project that has no file yet stops here: its manifest has been stamped, but no archive and
    // no marker are written.
    if (!entry || !entry->pagora_file_path) return;
    fs::path file(*entry->pagora_file_path);
    remove_archive_leftovers(file);
    pack_project_archive(working_directory, file);
    // The marker follows a successful pack; if packing throws, the earlier marker stays as it was.
    write_sync_marker_quietly(working_directory, file);
    logging::target("app_lib::project")->info("Packed project {} to {}", project_id, path_text(file));
}

ProjectInfo save_project_as(const std::string& project_id, const std::string& file_path) {
    fs::path working_directory = existing_working_directory(project_id);
    check_save_target(file_path);
    AppDataLock lock;
    ProjectWriteLock saving(working_directory, ProjectWriteLock::Mode::exclusive);
    remove_temporary_leftovers(working_directory);
    remove_archive_leftovers(file_path);
    AppState state = load_app_state();
    // The entry points into `state`, so setting its file below is what save_app_state then stores.
    RecentProject* entry = find_recent_project(state, project_id);
    bool copy = entry && entry->pagora_file_path && *entry->pagora_file_path != file_path;

    if (!copy) {
        WorkspaceManifest manifest = touch_manifest(working_directory);
        pack_project_archive(working_directory, file_path);
        write_sync_marker_quietly(working_directory, file_path);
        if (entry) entry->pagora_file_path = file_path;
        save_app_state(state);
        return info_of(manifest, working_directory, file_path);
    }

    std::string new_id = new_uuid();
    fs::path new_directory = project_dir(new_id);
    // The folder copy leaves out ".git", so the new project does not inherit the repository of the
    // old one.
    copy_dir_recursive(working_directory, new_directory);
    // The lock on the original stays held as well, which keeps the source still while its database
    // is copied next.
    ProjectWriteLock saving_copy(new_directory, ProjectWriteLock::Mode::exclusive);
    copy_database_consistently(working_directory, new_directory);
    fs::path manifest_path = project_layout(new_directory).workspace_json;
    WorkspaceManifest manifest = read_workspace_manifest(manifest_path);
    // The copy gets its own id and change time, but keeps the name and creation time of the
    // original.
    manifest.project_id = new_id;
    manifest.last_modified = UtcDateTime{utc_now()};
    write_workspace_manifest(manifest, manifest_path);
    // The hook runs before the pack, so what it puts into the new directory can still reach the
    // archive.
    best_effort<AppError>("run the after-create hook", [&] {
        run_after_create(new_directory);
    });
    pack_project_archive(new_directory, file_path);
    write_sync_marker_quietly(new_directory, file_path);
    // The state changes after the archive is written, so a failed pack leaves the original
    // recorded as the open project.
    clear_open_flag(state, project_id);
    upsert_recent_project(state, RecentProject{new_id, manifest.name, file_path, path_text(new_directory),
                                               UtcDateTime{utc_now()}, true});
    save_app_state(state);
    logging::target("app_lib::commands")->info("Save-As copied project {} \u2192 {} at {}", project_id, new_id, file_path);
    return info_of(manifest, new_directory, file_path);
}

// Packs to the given path without recording it in the application state or writing a sync marker,
// so the project stays tied to its own file.
void export_backup(const std::string& project_id, const std::string& output_path) {
    fs::path working_directory = existing_working_directory(project_id);
    check_save_target(output_path);
    // The manifest is read, changed and written back: a rename in another process must not interleave.
    AppDataLock lock;
    ProjectWriteLock exporting(working_directory, ProjectWriteLock::Mode::exclusive);
    remove_archive_leftovers(output_path);
    touch_manifest(working_directory);
    pack_project_archive(working_directory, output_path);
    logging::target("app_lib::commands")->info("Exported backup to {}", output_path);
}

void close_project(const std::string& project_id) {
    // Held across both steps, so no other holder of the lock can act between the pack and the
    // clearing of the flag. If the save throws, the flag stays set.
    AppDataLock lock;
    save_project_archive(project_id);
    update_app_state([&](AppState& state) { clear_open_flag(state, project_id); });
}

void rename_project(const std::string& project_id, const std::string& new_name) {
    fs::path working_directory = existing_working_directory(project_id);
    AppDataLock lock;
    // Shared mode is enough for a single write into the project; it still excludes a pack, which
    // takes the lock exclusively.
    ProjectWriteLock writing(working_directory, ProjectWriteLock::Mode::shared);
    fs::path path = project_layout(working_directory).workspace_json;
    WorkspaceManifest manifest = read_workspace_manifest(path);
    manifest.name = new_name;
    manifest.last_modified = UtcDateTime{utc_now()};
    write_workspace_manifest(manifest, path);
    // The recent list follows the manifest, so a failed manifest write leaves both with the old
    // name. A project missing from the list is no error.
    update_app_state([&](AppState& state) {
        if (RecentProject* entry = find_recent_project(state, project_id)) entry->name = new_name;
    });
}

void delete_project(const std::string& project_id) {
    // The id is checked before anything is read or written.
    fs::path working_directory = project_dir(project_id);
    AppDataLock lock;
    // The entry goes before the folder. If removing the tree fails, the project is already
    // unlisted, and cleanup_orphan_working_dirs can collect the rest later.
    update_app_state([&](AppState& state) {
        std::erase_if(state.recent_projects, [&](const RecentProject& entry) { return same_project_id(entry.project_id, project_id); });
    });
    // A folder that is already gone counts as success, so deleting twice does no harm.
    if (!path_exists(working_directory)) return;
    std::error_code error;
    remove_tree(working_directory, error);
    if (error) throw io_error(error);
    logging::target("app_lib::commands")->info("Deleted working directory for project {}", project_id);
}

}  // namespace pagora::project
