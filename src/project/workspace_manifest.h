/// The project manifest workspace.json, the ProjectInfo record and the working-directory helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/date_time.h"
#include "database/project_layout.h"
#include "json/record_fwd.h"

namespace pagora::project {

/// The project layout version this program writes.
inline constexpr std::uint32_t current_project_version = 7;
/// The application version written into new manifests and the application state.
inline constexpr const char* app_version_text = "1.0.1";

/// workspace.json in memory.
struct WorkspaceManifest {
    std::string project_id;
    std::string name;
    std::uint32_t schema_version = current_project_version;
    std::string app_version;
    base::UtcDateTime created;
    base::UtcDateTime last_modified;
};
const json::Record<WorkspaceManifest>& json_record(const WorkspaceManifest*);

/// The open project as the project commands answer it.
struct ProjectInfo {
    std::string project_id;
    std::string name;
    std::string working_directory;
    std::optional<std::string> pagora_file_path;
    std::uint32_t schema_version = 0;
    std::string app_version;
    std::string created;
    std::string last_modified;
};
const json::Record<ProjectInfo>& json_record(const ProjectInfo*);

/// A manifest for a new project: a fresh id, `name` unchanged, both times now, version 7, "1.0.1".
WorkspaceManifest new_workspace_manifest(const std::string& name);

/// Creates the root, manuscripts, vectors, backups and assets/entities, in this order ("io").
void create_project_dirs(const db::ProjectLayout& layout);

/// Writes the manifest (pretty JSON, no final newline), replacing the file atomically.
void write_workspace_manifest(const WorkspaceManifest& manifest, const std::filesystem::path& path);

/// Reads a manifest: "io" when unreadable, "json" with the reader's message when malformed.
WorkspaceManifest read_workspace_manifest(const std::filesystem::path& path);

/// The ProjectInfo of a manifest, with an empty working directory and no project file.
ProjectInfo project_info_from_manifest(const WorkspaceManifest& manifest);

/// Copies a folder tree, leaving out every entry named ".git" at any depth ("io").
void copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace pagora::project
