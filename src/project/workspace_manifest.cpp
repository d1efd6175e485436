/*
 * Turns project manifests into JSON files and back, and prepares or copies the folders they
 * describe. The json_record overloads list the fields that json::to_json and json::from_text work
 * from, so a field missing there is not stored. A manifest comes from new_workspace_manifest or
 * read_workspace_manifest, is changed in memory by the caller, and goes back through
 * write_workspace_manifest.
 */
#include "project/workspace_manifest.h"

#include "base/app_error.h"
#include "files/file_ops.h"
#include "json/record.h"

using pagora::base::UtcDateTime;
using pagora::base::format_rfc3339_offset;
using pagora::base::utc_now;
using pagora::db::ProjectLayout;
using pagora::db::new_uuid;
using pagora::files::io_error;
using pagora::files::read_file;
using pagora::files::write_file_atomically;

namespace pagora::project {

namespace fs = std::filesystem;

// The pointer parameter is not read; its type merely picks the overload. The static record is
// built on the first call and lives until the program ends, so the returned reference stays valid.
const json::Record<WorkspaceManifest>& json_record(const WorkspaceManifest*) {
    static const json::Record<WorkspaceManifest> record{"WorkspaceManifest", {
        json::field("project_id", &WorkspaceManifest::project_id),
        json::field("name", &WorkspaceManifest::name),
        json::field("schema_version", &WorkspaceManifest::schema_version),
        json::field("app_version", &WorkspaceManifest::app_version),
        json::field("created", &WorkspaceManifest::created),
        json::field("last_modified", &WorkspaceManifest::last_modified),
    }};
    return record;
}

const json::Record<ProjectInfo>& json_record(const ProjectInfo*) {
    static const json::Record<ProjectInfo> record{"ProjectInfo", {
        json::field("project_id", &ProjectInfo::project_id),
        json::field("name", &ProjectInfo::name),
        json::field("working_directory", &ProjectInfo::working_directory),
        json::field("pagora_file_path", &ProjectInfo::pagora_file_path),
        json::field("schema_version", &ProjectInfo::schema_version),
        json::field("app_version", &ProjectInfo::app_version),
        json::field("created", &ProjectInfo::created),
        json::field("last_modified", &ProjectInfo::last_modified),
    }};
    return record;
}

WorkspaceManifest new_workspace_manifest(const std::string& name) {
    // The clock is read once, so the creation and change times of a new manifest are identical.
    UtcDateTime now{utc_now()};
    return WorkspaceManifest{new_uuid(), name, current_project_version, app_version_text, now, now};
}

void create_project_dirs(const ProjectLayout& layout) {
    for (const fs::path& folder : {layout.root, layout.manuscripts, layout.vectors, layout.backups,
                                   layout.assets / "entities"}) {
        std::error_code error;
        // A folder that already exists is no error, so this can run again on a partly made
        // project. The assets folder arises as the parent of assets/entities.
        fs::create_directories(folder, error);
        if (error) throw io_error(error);
    }
}

void write_workspace_manifest(const WorkspaceManifest& manifest, const fs::path& path) {
    write_file_atomically(path, json::dump_pretty(json::to_json(manifest)));
}

WorkspaceManifest read_workspace_manifest(const fs::path& path) {
    // Reading stays outside the try block: a file error passes through unchanged, and just the
    // parser's errors become "json".
    std::string text = read_file(path);
    try {
        return json::from_text<WorkspaceManifest>(std::move(text));
    } catch (const json::Error& error) {
        throw AppError::json(error.message());
    }
}

ProjectInfo project_info_from_manifest(const WorkspaceManifest& manifest) {
    // The values follow the declaration order of ProjectInfo, so reordering its fields means
    // reordering this list.
    return ProjectInfo{manifest.project_id,
                       manifest.name,
                       "",
                       std::nullopt,
                       manifest.schema_version,
                       manifest.app_version,
                       format_rfc3339_offset(manifest.created.time),
                       format_rfc3339_offset(manifest.last_modified.time)};
}

void copy_dir_recursive(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    // An existing destination is accepted: files with the same name are overwritten and others
    // stay.
    fs::create_directories(destination, error);
    if (error) throw io_error(error);
    fs::directory_iterator it(source, error);
    if (error) throw io_error(error);
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) throw io_error(error);
        const fs::directory_entry& entry = *it;
        fs::path name = entry.path().filename();
        if (name == ".git") continue;
        // Links are recognised first because is_directory follows them, and a link to a folder
        // would otherwise be walked into. A link to a regular file arrives as a plain file with
        // the target's content; copy_file reports an error for a link to a folder.
        bool is_link = entry.is_symlink(error);
        if (error) throw io_error(error);
        bool is_folder = !is_link && entry.is_directory(error);
        if (error) throw io_error(error);
        if (is_folder) {
            copy_dir_recursive(entry.path(), destination / name);
        } else {
            fs::copy_file(entry.path(), destination / name, fs::copy_options::overwrite_existing, error);
            if (error) throw io_error(error);
        }
    }
    // A failed increment turns the iterator into the end iterator, so the loop ends without
    // reaching its own check; this line reports that error.
    if (error) throw io_error(error);
}

}  // namespace pagora::project
