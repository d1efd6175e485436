/// The project lifecycle: creating, opening, saving, closing, renaming, deleting and re-importing.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "project/workspace_manifest.h"

namespace SQLite {
class Database;
}

namespace pagora::project {

/// The shared unpacking area "_temp_unpack" in the projects folder.
std::filesystem::path unpacking_area();

ProjectInfo create_project(const std::string& name);
/// Writes a project's rows and files into a new, empty project database and working directory.
using ProjectFiller = std::function<void(SQLite::Database& connection, const std::filesystem::path& working_directory)>;
/// The creation sequence every new project takes: manifest, folders and database under the app-data
/// lock, `fill` inside one transaction, version history, then the recent entry. A failure after the
/// folder was made removes it and leaves no recent entry.
ProjectInfo create_project_with(const std::string& name, const ProjectFiller& fill);
ProjectInfo open_project(const std::string& file_path);
/// Writes the manifest's change time and, when the project has a project file, packs it there.
void save_project_archive(const std::string& project_id);
ProjectInfo save_project_as(const std::string& project_id, const std::string& file_path);
void export_backup(const std::string& project_id, const std::string& output_path);
void close_project(const std::string& project_id);
void rename_project(const std::string& project_id, const std::string& new_name);
void delete_project(const std::string& project_id);
void mark_project_open(const std::string& project_id);
bool check_sync_conflict(const std::string& project_id);
ProjectInfo reload_from_archive(const std::string& project_id);
/// Re-imports the project file into the working directory of `project_id`.
void load_project_from_archive(const std::string& project_id, const std::filesystem::path& file_path);

/// Puts an unpacked tree in place of a working directory. A directory that holds changes newer than
/// its last pack or unpack is kept under the projects folder ("_kept-{id}-{time stamp}"), never deleted.
/// `in_step`: the project file is the one the directory was last packed into or unpacked from, so the
/// directory's own vector store (newer than the file's) is kept in the new tree.
void replace_working_directory(const std::filesystem::path& unpacked, const std::filesystem::path& working_directory,
                               bool in_step = false);

/// Told, as it happens, that an opening kept a working directory aside: the project id and where the
/// directory now is.
using KeptAsideListener = std::function<void(const std::string& project_id, const std::filesystem::path& kept)>;
void set_kept_aside_listener(KeptAsideListener listener);

/// Refuses a path chosen for writing a project file or a backup: one of the application's own files
/// ("invalid"), or a target that is not a regular file or is a symbolic link ("io").
void check_save_target(const std::filesystem::path& target);

/// Whether a working directory holds changes of the author's made after its last pack or unpack (a
/// directory without a sync marker counts as changed); files the program writes for itself never count.
bool holds_unsynced_changes(const std::filesystem::path& working_directory);

}  // namespace pagora::project
