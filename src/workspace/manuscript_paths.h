/// Where a scene's stored manuscript path may point: only inside the working directory's
/// "manuscripts" folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::workspace {

/// The file a stored path names under `root`, or nothing unless the path is "manuscripts/" followed by
/// one plain file name ending ".md" ("/" and "\" both separate; so empty, absolute, nested, "." and
/// ".." paths all resolve to nothing).
std::optional<std::filesystem::path> resolve_manuscript_path(const std::filesystem::path& root,
                                                             std::string_view relative);

/// Creates an empty file (and its folders) when nothing exists at the path; reports nothing.
void ensure_manuscript_file(const std::filesystem::path& root, std::string_view relative);
/// As above for a project's working directory; an unresolvable project does nothing.
void ensure_manuscript_file(std::string_view project_id, std::string_view relative);

/// Removes each path that resolves to a regular file; every failure is ignored.
void delete_manuscript_files(const std::filesystem::path& root, const std::vector<std::string>& relatives);

}  // namespace pagora::workspace
