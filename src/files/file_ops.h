/// File helpers of the project files: atomic replacement, error texts, path text and the app-data lock.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/app_error.h"
#include "files/atomic_file.h"
#include "text/utf8_text.h"

namespace pagora::files {

/// The "io" AppError for a failed file-system call, with the system's text.
AppError io_error(const std::error_code& error);

/// A path as UTF-8 text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

/// Copies `source` over `target` in the same way (temporary file beside `target`, then rename).
void copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target);

/// Renames a finished temporary file over `target` after flushing it, then flushes the folder.
void commit_temporary_file(const std::filesystem::path& temporary, const std::filesystem::path& target);

/// A fresh temporary path in `folder` whose name starts with "." and `stem` (nothing is created).
std::filesystem::path temporary_path_beside(const std::filesystem::path& folder, std::string_view stem);

/// Removes our temporary files (see is_temporary_file_name) anywhere below `folder`, not following
/// links. Only for a folder no writer of ours is using (its project's write lock held exclusively).
void remove_temporary_leftovers(const std::filesystem::path& folder);

/// Removes the temporary files that packing into `archive` leaves beside it when interrupted.
void remove_archive_leftovers(const std::filesystem::path& archive);

/// Whether the metadata of the path (following links) can be read.
bool metadata_readable(const std::filesystem::path& path);

/// An open descriptor, closed at scope end.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
};

/// Reads a whole file; failures are "io".
std::string read_file(const std::filesystem::path& path);

/// Removes a temporary file when it goes out of scope, unless released.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();
    const std::filesystem::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

/// Holds the lock on the application-data folder that guards the unpacking area and app-state.json
/// against another process of ours (`pagora call` and `pagora serve` may run side by side). Re-entrant
/// within the process; blocks until the other holder lets go.
class AppDataLock {
public:
    AppDataLock();
    AppDataLock(const AppDataLock&) = delete;
    AppDataLock& operator=(const AppDataLock&) = delete;
    ~AppDataLock();
};

/// An exclusive flock on `file` (made when missing) for as long as it lives: one holder across every
/// process at a time, released by the system when a holder dies. Blocks until the other holder lets go.
class ExclusiveFileLock {
public:
    explicit ExclusiveFileLock(const std::filesystem::path& file);
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    ~ExclusiveFileLock();

private:
    int fd_ = -1;
};

}  // namespace pagora::files
