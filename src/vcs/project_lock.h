/// An advisory lock that tells our processes which of them are using a project's working directory.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace pagora::vcs {

/// The lock file inside a working directory that every process of ours using the project locks.
inline constexpr const char* project_lock_file_name = ".pagora_lock";

/// Holds the project for this process while alive (a shared flock on the lock file). Holds within
/// one process are counted, so several may overlap. Best effort: when the lock file cannot be made
/// (no working directory, read-only folder) nothing is held and `held()` is false.
class ProjectUse {
public:
    explicit ProjectUse(const std::filesystem::path& working_dir);
    ~ProjectUse();
    ProjectUse(const ProjectUse&) = delete;
    ProjectUse& operator=(const ProjectUse&) = delete;

    bool held() const { return !key_.empty(); }

private:
    std::string key_;
};

/// Runs `action` only while no other process holds the project (holds of this process do not
/// count), under an exclusive lock so that none starts meanwhile. Answers whether it ran.
bool run_as_sole_user(const std::filesystem::path& working_dir, const std::function<void()>& action);

}  // namespace pagora::vcs
