/// The calls that the project lifecycle makes into neighbouring subsystems: the snapshot repository of a
/// working directory and the reconciliation of scene rows with manuscript files.
#pragma once

#include <filesystem>

#include <SQLiteCpp/Database.h>

namespace pagora {

/// Creates the repository with its first snapshot.
void start_version_history(const std::filesystem::path& working_directory);
/// The one-time repair of a repository made by an early release (run at every opening). Stale lock
/// files are removed only here, and only when no other process holds the project: one met at any other
/// time may belong to a commit that is still running.
void repair_version_history(const std::filesystem::path& working_directory);

/// Makes the scene rows and the files under "manuscripts" agree after an opening; reports problems only
/// in the log.
void reconcile_scenes_after_open(SQLite::Database& connection, const std::filesystem::path& working_directory);

}  // namespace pagora
