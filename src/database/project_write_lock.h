/// The lock that keeps a save's picture of a working directory whole: every writer of the project's
/// files holds it shared while it writes, and a save holds it exclusively while it packs, so a write
/// lands wholly before a pack or wholly after it, in any of our processes.
#pragma once

#include <filesystem>
#include <string>

#include <SQLiteCpp/Database.h>

namespace pagora::db {

/// Holds the write lock of a working directory while alive (an open-file-description lock on the
/// project's lock file, so threads and processes exclude each other alike). Holds by one thread
/// nest: an inner hold of a key the thread already holds in any mode adds nothing, and so does an
/// exclusive hold by a thread with a connection of the project open. Best effort: when the lock file
/// cannot be made (no working directory, read-only folder) nothing is held. An exclusive hold waits
/// at most a minute for running writes, then fails with the "io" AppError.
class ProjectWriteLock {
public:
    enum class Mode { shared, exclusive };

    ProjectWriteLock(const std::filesystem::path& working_dir, Mode mode);
    ~ProjectWriteLock();
    ProjectWriteLock(const ProjectWriteLock&) = delete;
    ProjectWriteLock& operator=(const ProjectWriteLock&) = delete;

    bool held() const { return held_; }

private:
    std::string key_;
    int descriptor_ = -1;
    bool held_ = false;
};

/// Ties a shared hold of the working directory's write lock to the connection: it lasts until the
/// connection closes. Best effort, as above.
void hold_write_lock_while_open(SQLite::Database& connection, const std::filesystem::path& working_dir);

}  // namespace pagora::db
