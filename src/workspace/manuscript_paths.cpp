/*
 * Turns stored manuscript paths into files under a project's root, and creates or deletes those
 * files. Creation and deletion both go through resolve_manuscript_path first, so a path it refuses
 * leaves the disk untouched.
 */
#include "workspace/manuscript_paths.h"

#include <fstream>
#include <system_error>

#include "base/app_error.h"
#include "database/project_layout.h"

using pagora::db::project_dir;

namespace pagora::workspace {

std::optional<std::filesystem::path> resolve_manuscript_path(const std::filesystem::path& root,
                                                             std::string_view relative) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the last byte so that the final part is pushed too: "manuscripts/a.md"
    // gives two parts, an empty path one empty part.
    for (std::size_t index = 0; index <= relative.size(); ++index) {
        if (index == relative.size() || relative[index] == '/' || relative[index] == '\\') {
            parts.push_back(relative.substr(start, index - start));
            start = index + 1;
        }
    }
    // Exactly "manuscripts/{name}.md": one plain file name directly inside the folder.
    if (parts.size() != 2 || parts.front() != "manuscripts") return std::nullopt;
    std::string_view name = parts.back();
    // The length test refuses a bare ".md"; "a.md", at four bytes, passes.
    if (name.size() <= 3 || !name.ends_with(".md")) return std::nullopt;
    return root / "manuscripts" / std::filesystem::path(std::string(name));
}

void ensure_manuscript_file(const std::filesystem::path& root, std::string_view relative) {
    auto full = resolve_manuscript_path(root, relative);
    if (!full) return;
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as existing and no file
    // is created through it.
    if (std::filesystem::exists(std::filesystem::symlink_status(*full, error))) return;
    // After any other error it is unknown whether a file is there, and opening the stream below
    // would empty it.
    if (error && error != std::errc::no_such_file_or_directory) return;
    std::filesystem::create_directories(full->parent_path(), error);
    std::ofstream created(*full, std::ios::binary);
}

void ensure_manuscript_file(std::string_view project_id, std::string_view relative) {
    std::filesystem::path root;
    try {
        root = project_dir(project_id);
    } catch (const AppError&) {
        return;
    }
    ensure_manuscript_file(root, relative);
}

void delete_manuscript_files(const std::filesystem::path& root, const std::vector<std::string>& relatives) {
    for (const std::string& relative : relatives) {
        auto full = resolve_manuscript_path(root, relative);
        if (!full) continue;
        std::error_code error;
        // remove would also take a link or an empty folder, so only regular files get that far.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(*full, error))) continue;
        std::filesystem::remove(*full, error);
    }
}

}  // namespace pagora::workspace
