/// The calls that the project lifecycle makes into the snapshot repository of a working directory.
#pragma once

#include <filesystem>

namespace pagora {

/// Creates the repository with its first snapshot.
void start_version_history(const std::filesystem::path& working_directory);
/// The one-time repair of a repository made by an early release (run at every opening).
void repair_version_history(const std::filesystem::path& working_directory);
/// Removes stale lock files; never fails.
void remove_stale_version_history_locks(const std::filesystem::path& working_directory);

}  // namespace pagora
