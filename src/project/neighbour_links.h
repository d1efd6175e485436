/// The calls that the project lifecycle makes into neighbouring subsystems: the snapshot repository of a
/// working directory and the reconciliation of scene rows with manuscript files.
#pragma once

#include <filesystem>

#include <SQLiteCpp/Database.h>

namespace pagora {

/// Creates the repository with its first snapshot.
void start_version_history(const std::filesystem::path& working_directory);
/// The one-time repair of a repository made by an early release (run at every opening).
void repair_version_history(const std::filesystem::path& working_directory);
/// Removes stale lock files; never fails.
void remove_stale_version_history_locks(const std::filesystem::path& working_directory);

/// Makes the scene rows and the files under "manuscripts" agree after an opening; reports problems only
/// in the log.
void reconcile_scenes_after_open(SQLite::Database& connection, const std::filesystem::path& working_directory);

}  // namespace pagora
