/*
 * Connects the snapshot repository to the command registry. A handler turns a project id into a
 * working directory and passes the work on to the commit, read, restore or size function.
 * Committing, reading or restoring a single file first requires a path below "manuscripts". A
 * restore does not rewind history: it writes the old text over the working file and commits that
 * as a further snapshot.
 */
#include "vcs/version_history_commands.h"

#include <optional>
#include <system_error>

#include "base/app_error.h"
#include "base/logging.h"
#include "database/project_layout.h"
#include "database/project_write_lock.h"
#include "files/atomic_file.h"
#include "ipc/command.h"
#include "text/utf8_text.h"
#include "vcs/snapshot_repository.h"

using pagora::db::ProjectWriteLock;
using pagora::db::existing_project_dir;
using pagora::db::project_dir;
using pagora::files::write_file_atomically;

namespace pagora::vcs {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t default_history_length = 50;

AppError not_a_manuscript_path(std::string_view path) {
    return AppError::invalid("Not a path inside the manuscripts folder: " + std::string(path));
}

}  // namespace

// Walks the path component by component, with backslashes counted as slashes. "manuscripts\a.md"
// passes: component 0 is "manuscripts" and the last one has index 1. "manuscripts" alone fails
// because its index is 0, "manuscripts/" because of the empty component after the slash, and
// "manuscripts/../x" at "..". The check is purely textual, so the file need not exist.
bool is_manuscript_path(std::string_view path) {
    std::string text(path);
    for (char& character : text) {
        if (character == '\\') character = '/';
    }
    // C-style path functions stop at a NUL, so the file opened could differ from the path checked
    // here.
    if (text.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    int component_index = 0;
    while (true) {
        std::size_t end = text.find('/', start);
        // For the last component the count is npos, which substr cuts down to the rest of the
        // text.
        std::string_view component = std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
        if (component.empty() || component == "." || component == "..") return false;
        if (component_index == 0 && component != "manuscripts") return false;
        if (end == std::string::npos) return component_index > 0;
        start = end + 1;
        ++component_index;
    }
}

// Reads the old version before touching the working file, so an unknown path or commit throws
// while the current text is still intact. The shared project lock is held from that read until the
// commit returns. The result is the new commit's id, or "no-changes" when the staged tree equals
// HEAD's.
std::string restore_file_from_commit(const fs::path& working_dir, std::string_view file_path, std::string_view oid) {
    if (!is_manuscript_path(file_path)) throw not_a_manuscript_path(file_path);
    ProjectWriteLock writing(working_dir, ProjectWriteLock::Mode::shared);
    std::string text = read_file_at_commit(working_dir, file_path, oid);
    fs::path target = working_dir / repository_path(file_path);
    std::error_code error;
    // The folder may have been deleted since the snapshot; one that already exists is no error.
    fs::create_directories(target.parent_path(), error);
    if (error) throw AppError::from_errno(error.value());
    write_file_atomically(target, text);
    // "4f2a9c1be0" becomes "4f2a9c1"; an id shorter than seven characters is used whole.
    std::string short_id(oid.substr(0, 7));
    return commit_file(working_dir, file_path, "Restored from snapshot " + short_id);
}

// Answers 0 when there is no ".git", and also when its existence cannot be determined, since the
// error code is not reported.
std::uint64_t git_repo_size(const fs::path& working_dir) {
    fs::path git_dir = working_dir / ".git";
    std::error_code error;
    if (!fs::exists(git_dir, error)) return 0;
    return dir_size_recursive(git_dir);
}

void register_version_history_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("commit_scene", RunMode::within_call, {"projectId", "scenePath", "message"},
        [](const std::string& project_id, const std::string& scene_path, const std::string& message) {
            fs::path working_dir = existing_project_dir(project_id);
            if (!is_manuscript_path(scene_path)) throw not_a_manuscript_path(scene_path);
            return commit_file(working_dir, scene_path, message);
        }));
    registry.add(ipc::command("commit_all_changes", RunMode::within_call, {"projectId", "message"},
        [](const std::string& project_id, const std::string& message) {
            return commit_all(existing_project_dir(project_id), message);
        }));
    registry.add(ipc::command("get_scene_history", RunMode::within_call, {"projectId", "scenePath", "maxCount"},
        [](const std::string& project_id, const std::string& scene_path, std::optional<std::uint64_t> max_count) {
            // An omitted maxCount means 50 entries; an explicit 0 is passed on as 0.
            return scene_history(existing_project_dir(project_id), scene_path,
                                 static_cast<std::size_t>(max_count.value_or(default_history_length)));
        }));
    registry.add(ipc::command("get_file_at_commit", RunMode::within_call, {"projectId", "filePath", "oid"},
        [](const std::string& project_id, const std::string& file_path, const std::string& oid) {
            fs::path working_dir = existing_project_dir(project_id);
            // Other stored paths count as missing.
            if (!is_manuscript_path(file_path)) {
                // Same kind and wording as read_file_at_commit gives for an absent path, so a
                // caller has one case to handle.
                throw AppError::not_found("File '" + file_path + "' not found in commit " + oid);
            }
            return read_file_at_commit(working_dir, file_path, oid);
        }));
    registry.add(ipc::command("restore_file_from_commit", RunMode::within_call, {"projectId", "filePath", "oid"},
        [](const std::string& project_id, const std::string& file_path, const std::string& oid) {
            return restore_file_from_commit(existing_project_dir(project_id), file_path, oid);
        }));
    registry.add(ipc::command("get_git_repo_size", RunMode::within_call, {"projectId"},
        [](const std::string& project_id) { return git_repo_size(project_dir(project_id)); }));
    // Lock files are removed only by the opening of a project, when no other process of ours holds it
    // (a lock file met at any other time may belong to a running commit), so this only checks the id.
    registry.add(ipc::command("cleanup_git_repo", RunMode::within_call, {"projectId"},
        [](const std::string& project_id) { project_dir(project_id); }));
}

}  // namespace pagora::vcs
