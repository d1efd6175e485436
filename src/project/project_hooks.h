/// What the project lifecycle asks of the subsystems above it: the version history of a working
/// directory and the reconciliation of scene rows with manuscript files. app/ installs them at start-up;
/// a hook not installed does nothing.
#pragma once

#include <filesystem>
#include <functional>

namespace SQLite {
class Database;
}

namespace pagora::project {

struct ProjectHooks {
    /// After a working directory is made: creates the repository with its first snapshot.
    std::function<void(const std::filesystem::path& working_directory)> after_create;
    /// After an opening: makes the scene rows and the files under "manuscripts" agree; reports problems
    /// only in the log.
    std::function<void(SQLite::Database& connection, const std::filesystem::path& working_directory)> after_open;
    /// The one-time repair of a repository made by an early release (run at every opening). Stale lock
    /// files are removed only here, and only when no other process holds the project: one met at any
    /// other time may belong to a commit that is still running.
    std::function<void(const std::filesystem::path& working_directory)> repair;
};

void install_project_hooks(ProjectHooks hooks);

void run_after_create(const std::filesystem::path& working_directory);
void run_after_open(SQLite::Database& connection, const std::filesystem::path& working_directory);
void run_repair(const std::filesystem::path& working_directory);

}  // namespace pagora::project
