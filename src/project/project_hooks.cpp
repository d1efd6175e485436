/*
 * Keeps one process-wide set of hooks behind a mutex. Installing replaces the whole set, and each
 * run function calls its hook from a copy, or does nothing when it is empty.
 */
#include "project/project_hooks.h"

#include <mutex>

namespace pagora::project {

namespace {

std::mutex& hooks_mutex() {
    static std::mutex mutex;
    return mutex;
}

ProjectHooks& installed() {
    static ProjectHooks hooks;
    return hooks;
}

// Copies under the lock, so a hook runs unlocked and may itself install hooks without deadlock.
ProjectHooks current() {
    std::lock_guard lock(hooks_mutex());
    return installed();
}

}  // namespace

void install_project_hooks(ProjectHooks hooks) {
    std::lock_guard lock(hooks_mutex());
    installed() = std::move(hooks);
}

void run_after_create(const std::filesystem::path& working_directory) {
    if (auto hook = current().after_create) hook(working_directory);
}

void run_after_open(SQLite::Database& connection, const std::filesystem::path& working_directory) {
    if (auto hook = current().after_open) hook(connection, working_directory);
}

void run_repair(const std::filesystem::path& working_directory) {
    if (auto hook = current().repair) hook(working_directory);
}

}  // namespace pagora::project
