#include <sys/stat.h>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "database/connection.h"
#include "database/foreign_objects.h"
#include "database/project_write_lock.h"
#include "files/app_paths.h"
#include "files/file_ops.h"
#include "files/tree_removal.h"
#include "project/app_state.h"
#include "project/archive.h"
#include "project/backups.h"
#include "project/migration.h"
#include "project/project_hooks.h"
#include "project/project_lifecycle.h"
#include "vcs/snapshot_repository.h"

using pagora::base::UtcDateTime;
using pagora::base::best_effort;
using pagora::base::best_effort_or;
using pagora::base::file_time_stamp;
using pagora::base::utc_now;
using pagora::db::ProjectLayout;
using pagora::db::ProjectWriteLock;
using pagora::db::init_or_migrate_database;
using pagora::db::is_canonical_uuid;
using pagora::db::project_dir;
using pagora::db::project_layout;
using pagora::db::read_schema_version;
using pagora::files::AppDataLock;
using pagora::files::io_error;
using pagora::files::metadata_readable;
using pagora::files::path_text;
using pagora::files::projects_base_dir;
using pagora::files::remove_temporary_leftovers;
using pagora::files::remove_tree;

namespace pagora::project {

namespace fs = std::filesystem;

namespace {

bool newer_than(const struct stat& info, const struct timespec& mark) {
    if (info.st_mtim.tv_sec != mark.tv_sec) return info.st_mtim.tv_sec > mark.tv_sec;
    return info.st_mtim.tv_nsec > mark.tv_nsec;
}

void remove_folder(const fs::path& path) {
    std::error_code error;
    remove_tree(path, error);
    if (error) throw io_error(error);
}

/// Removes the unpacking area after a failure; the failure itself is what the caller reports.
void discard_area(const fs::path& area) {
    std::error_code ignored;
    remove_tree(area, ignored);
}

/// Every database the project file brought (the project's, the vectors', the backups') loses the
/// triggers and views it came with before anything opens it for writing.
void drop_foreign_code(const fs::path& area) {
    std::error_code error;
    fs::recursive_directory_iterator it(area, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code kind_error;
        if (it->path().extension() == ".sqlite" && it->is_regular_file(kind_error)) db::drop_triggers_and_views(it->path());
    }
    if (error) throw io_error(error);
}

/// Empties the unpacking area and unpacks the project file into it; a failed unpacking leaves no area.
/// The snapshot index the file brought learns which files were written holding its blobs.
fs::path unpack_into_area(const fs::path& file) {
    fs::path area = unpacking_area();
    if (path_exists(area)) remove_folder(area);
    std::unordered_map<std::string, vcs::BlobId> written;
    // One failed hash ends the hashing: the snapshot then reads every file, as without it.
    bool hashing = true;
    UnpackedFiles told{[&](const std::string& name) { return hashing && vcs::is_tracked_path(name); },
                       [&](const std::string& name, std::string_view bytes) {
                           hashing = best_effort_or<AppError>("hash the unpacked files for the snapshot index",
                                                              false, [&] {
                                                                  written[name] = vcs::blob_id(bytes);
                                                                  return true;
                                                              });
                           if (!hashing) written.clear();
                       }};
    try {
        extract_archive(file, area, &told);
    } catch (...) {
        discard_area(area);
        throw;
    }
    // An archive written before temporary files were left out may carry some.
    remove_temporary_leftovers(area);
    try {
        drop_foreign_code(area);
    } catch (...) {
        discard_area(area);
        throw;
    }
    best_effort<AppError>("renew the stat data of the unpacked snapshot index",
                          [&] { vcs::renew_unpacked_index(area, written); });
    return area;
}

std::mutex kept_aside_mutex;
KeptAsideListener kept_aside_listener;

void tell_kept_aside(const std::string& project_id, const fs::path& kept) {
    KeptAsideListener listener;
    {
        std::lock_guard guard(kept_aside_mutex);
        listener = kept_aside_listener;
    }
    if (listener) listener(project_id, kept);
}

/// The database checks of an opening: recovery when damaged, then a session backup and the rotation.
bool protect_database(const ProjectLayout& layout, bool rotate) {
    bool recovered = check_and_recover_database(layout.database, layout.backups);
    if (path_exists(layout.database)) {
        best_effort<AppError>("back up the database at opening", [&] {
            create_database_backup(layout.database, layout.backups, "session");
            if (rotate) rotate_backups(layout.backups);
        });
    }
    return recovered;
}

/// Opens (and so migrates) the database taken from a project file once, keeps only the schema's own
/// objects in it, reconciles the scenes and answers the schema version.
std::uint32_t bring_database_up_to_date(const ProjectLayout& layout) {
    SQLite::Database connection = init_or_migrate_database(layout.database);
    db::keep_only_schema_objects(connection);
    std::uint32_t version = read_schema_version(connection);
    run_after_open(connection, layout.root);
    return version;
}

}  // namespace

fs::path unpacking_area() { return projects_base_dir() / "_temp_unpack"; }

void set_kept_aside_listener(KeptAsideListener listener) {
    std::lock_guard guard(kept_aside_mutex);
    kept_aside_listener = std::move(listener);
}

namespace {

/// Folders the program fills for itself: the vector store with its journal, the snapshot repository,
/// database backups, and the request dumps of debugging ("debug", at any depth, as packing leaves it out).
bool is_own_folder(const fs::path& relative) {
    const std::string& name = relative.native();
    return name == "backups" || name == ".git" || name == "vectors" || name == "vector_index" ||
           relative.filename() == "debug";
}

/// Files of the root that change without the author's work changing: the marker, our process and scene
/// locks, the snapshot repository's ignore list and SQLite's shared-memory index.
bool is_own_file(const std::string& name) {
    return name == sync_marker_name || name == ".pagora_lock" || name == ".pagora_scene_lock" || name == ".gitignore" ||
           name == "database.sqlite-shm";
}

/// Moves the program's own vector store of the old working directory into the unpacked tree, in place of
/// the one the project file holds; a failure keeps the unpacked one.
void carry_vector_store(const fs::path& working_directory, const fs::path& unpacked) {
    fs::path kept = project_layout(working_directory).vectors;
    if (!fs::is_directory(kept)) return;
    fs::path target = project_layout(unpacked).vectors;
    best_effort<AppError>("keep the vector store of the replaced working directory", [&] {
        std::error_code error;
        if (path_exists(target)) {
            remove_tree(target, error);
            if (error) throw io_error(error);
        }
        fs::rename(kept, target, error);
        if (error) throw io_error(error);
    });
}

}  // namespace

bool holds_unsynced_changes(const fs::path& working_directory) {
    struct stat marker {};
    if (::stat((working_directory / sync_marker_name).c_str(), &marker) != 0) {
        std::error_code error;
        return !fs::is_empty(working_directory, error) || error;
    }
    std::error_code error;
    fs::recursive_directory_iterator it(working_directory, fs::directory_options::none, error);
    if (error) return true;
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) return true;
        fs::path relative = it->path().lexically_relative(working_directory);
        // Only what the author made counts: a snapshot only records files that changed, and the index,
        // backups and dumps are written by the program after a pack.
        if (is_own_folder(relative)) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string& name = relative.native();
        if (is_own_file(name)) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) return true;
        if (name == "database.sqlite-wal" && info.st_size == 0) continue;
        if (newer_than(info, marker.st_mtim)) return true;
    }
    return static_cast<bool>(error);
}

void replace_working_directory(const fs::path& unpacked, const fs::path& working_directory, bool in_step) {
    if (path_exists(working_directory)) {
        // No write of ours lands between the look for unsaved changes and the removal.
        ProjectWriteLock replacing(working_directory, ProjectWriteLock::Mode::exclusive);
        if (holds_unsynced_changes(working_directory)) {
            fs::path base = working_directory.parent_path();
            std::string stem = fmt::format("_kept-{}-{}", path_text(working_directory.filename()),
                                           file_time_stamp(utc_now()));
            fs::path kept = base / stem;
            for (int attempt = 1; path_exists(kept); ++attempt) kept = base / fmt::format("{}-{}", stem, attempt);
            std::error_code error;
            fs::rename(working_directory, kept, error);
            if (error) throw io_error(error);
            logging::target("app_lib::project")->warn("Working directory {} held changes newer than its project file; kept it at {}",
                               path_text(working_directory), path_text(kept));
            tell_kept_aside(path_text(working_directory.filename()), kept);
        } else {
            // The project file holds what the directory holds: its index, written since, stays valid.
            if (in_step) carry_vector_store(working_directory, unpacked);
            remove_folder(working_directory);
        }
    }
    std::error_code error;
    fs::rename(unpacked, working_directory, error);
    if (error) throw io_error(error);
}

ProjectInfo open_project(const std::string& file_path) {
    fs::path file(file_path);
    if (!metadata_readable(file)) throw AppError::not_found(file_path);
    AppDataLock lock;
    fs::path area = unpack_into_area(file);

    WorkspaceManifest manifest;
    fs::path working_directory;
    try {
        manifest = read_workspace_manifest(area / "workspace.json");
        // The id names a folder: anything but one of our ids could reach outside the projects folder.
        if (!is_canonical_uuid(manifest.project_id)) {
            remove_folder(area);
            throw AppError::invalid(fmt::format("Project file has an invalid project id: {}", manifest.project_id));
        }
        if (manifest.schema_version > current_project_version) {
            remove_folder(area);
            throw AppError::newer_schema(manifest.schema_version, current_project_version);
        }
        if (manifest.schema_version < current_project_version) {
            backup_archive_before_migration(file, manifest.schema_version);
            migrate_project(manifest, area);
        }
        working_directory = project_dir(manifest.project_id);
    } catch (...) {
        discard_area(area);
        throw;
    }
    bool in_step = false;
    try {
        in_step = !is_archive_newer(working_directory, file);
    } catch (const AppError&) {
        in_step = false;
    }
    replace_working_directory(area, working_directory, in_step);
    ProjectLayout layout = project_layout(working_directory);

    if (protect_database(layout, true)) logging::target("app_lib::commands")->warn("Database was recovered from backup after corruption");
    std::uint32_t version = bring_database_up_to_date(layout);
    logging::target("app_lib::commands")->info("Opened project database at schema version {}", version);
    run_repair(working_directory);
    write_sync_marker_quietly(working_directory, file);

    std::string directory_text = path_text(working_directory);
    update_app_state([&](AppState& state) {
        upsert_recent_project(state, RecentProject{manifest.project_id, manifest.name, file_path, directory_text,
                                                   UtcDateTime{utc_now()}, true});
    });
    ProjectInfo info = project_info_from_manifest(manifest);
    info.working_directory = directory_text;
    info.pagora_file_path = file_path;
    return info;
}

void load_project_from_archive(const std::string& project_id, const fs::path& file) {
    fs::path working_directory = project_dir(project_id);
    AppDataLock lock;
    fs::path area = unpack_into_area(file);
    try {
        WorkspaceManifest manifest = read_workspace_manifest(area / "workspace.json");
        if (manifest.schema_version < current_project_version) migrate_project(manifest, area);
    } catch (...) {
        discard_area(area);
        throw;
    }

    replace_working_directory(area, working_directory);
    ProjectLayout layout = project_layout(working_directory);
    protect_database(layout, false);
    bring_database_up_to_date(layout);
    run_repair(working_directory);
    write_sync_marker_quietly(working_directory, file);
    update_app_state([&](AppState& state) { mark_only_project_open(state, project_id); });
    logging::target("app_lib::project")->info("Re-imported project {} from updated archive", project_id);
}

namespace {

/// The project file recorded for the project, when its entry has one.
std::optional<fs::path> recorded_file(const std::string& project_id) {
    AppState state = load_app_state();
    RecentProject* entry = find_recent_project(state, project_id);
    if (!entry || !entry->pagora_file_path) return std::nullopt;
    return fs::path(*entry->pagora_file_path);
}

}  // namespace

void mark_project_open(const std::string& project_id) {
    fs::path working_directory = project_dir(project_id);
    AppDataLock lock;
    std::optional<fs::path> file = recorded_file(project_id);
    if (file && metadata_readable(*file)) {
        bool newer = false;
        try {
            newer = is_archive_newer(working_directory, *file);
        } catch (const AppError&) {
            newer = false;
        }
        if (newer) {
            logging::target("app_lib::project")->info("Archive is newer than local copy for project {}, re-importing", project_id);
            load_project_from_archive(project_id, *file);
            return;
        }
    }

    ProjectLayout layout = project_layout(working_directory);
    if (path_exists(working_directory)) {
        // No writer of ours is inside while the lock is held, so what matches our pattern is litter.
        ProjectWriteLock restoring(working_directory, ProjectWriteLock::Mode::exclusive);
        remove_temporary_leftovers(working_directory);
    }
    if (protect_database(layout, true)) {
        logging::target("app_lib::project")->warn("Session restore: database recovered from backup for project {}", project_id);
    }
    if (path_exists(layout.workspace_json)) {
        WorkspaceManifest manifest = read_workspace_manifest(layout.workspace_json);
        if (manifest.schema_version < current_project_version) {
            logging::target("app_lib::project")->info("Session restore: migrating project {} from v{} to v{}", project_id,
                               manifest.schema_version, current_project_version);
            migrate_project(manifest, working_directory);
        }
    }
    if (path_exists(working_directory)) run_repair(working_directory);
    update_app_state([&](AppState& state) { mark_only_project_open(state, project_id); });
}

bool check_sync_conflict(const std::string& project_id) {
    fs::path working_directory = project_dir(project_id);
    std::optional<fs::path> file = recorded_file(project_id);
    if (!file || !metadata_readable(*file)) return false;
    return is_archive_newer(working_directory, *file);
}

ProjectInfo reload_from_archive(const std::string& project_id) {
    fs::path working_directory = project_dir(project_id);
    AppDataLock lock;
    std::optional<fs::path> file = recorded_file(project_id);
    if (!file) throw AppError::not_found(project_id);
    load_project_from_archive(project_id, *file);
    WorkspaceManifest manifest = read_workspace_manifest(project_layout(working_directory).workspace_json);
    ProjectInfo info = project_info_from_manifest(manifest);
    info.working_directory = path_text(working_directory);
    info.pagora_file_path = path_text(*file);
    return info;
}

}  // namespace pagora::project
