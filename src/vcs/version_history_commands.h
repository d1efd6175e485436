/// The version-history commands: snapshots, a scene's history, reading and restoring old versions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vcs/scene_history.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::vcs {

/// Whether a relative path from the interface names a file inside "manuscripts/" (backslashes read as
/// slashes) with no empty, "." or ".." component.
bool is_manuscript_path(std::string_view path);

/// Writes the file's text of commit `oid` back into the working directory and commits that one path
/// as "Restored from snapshot {first 7 of oid}". Paths outside "manuscripts/" are refused.
std::string restore_file_from_commit(const std::filesystem::path& working_dir, std::string_view file_path,
                                     std::string_view oid);

/// Bytes used by the repository folder; 0 without one.
std::uint64_t git_repo_size(const std::filesystem::path& working_dir);

void register_version_history_commands(ipc::Registry& registry);

}  // namespace pagora::vcs
