/*
 * Replaces, reads and locks files over system calls and the standard filesystem library. A copy is
 * written under a fresh name beside the target and committed by flush, rename and folder sync,
 * with a TemporaryFile guard that removes it unless released after the commit. The two leftover
 * sweeps choose what to remove by name. AppDataLock shares one descriptor and depth count across
 * the process, whereas each ExclusiveFileLock has its own descriptor.
 */
#include "files/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "files/app_paths.h"

using pagora::text::lossy_utf8;

namespace pagora::files {

namespace fs = std::filesystem;

AppError io_error(const std::error_code& error) {
    // Both categories carry errno numbers here; a code of another category is numbered differently
    // and keeps only its message.
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return AppError::from_errno(error.value());
    }
    return AppError::io(error.message());
}

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

fs::path temporary_path_beside(const fs::path& folder, std::string_view stem) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        static_cast<std::uint64_t>(
                                            std::chrono::steady_clock::now().time_since_epoch().count())};
    // The shared counter sets apart the names made in this process, the pid and random part those
    // of others: stem "a.db" may give ".a.db.tmp-1234-9f3c-0", a form that is_temporary_file_name
    // accepts.
    return folder / fmt::format(".{}.tmp-{}-{:x}-{}", stem, ::getpid(), random() & 0xFFFFFFFFu, counter++);
}

void remove_temporary_leftovers(const fs::path& folder) {
    std::error_code error;
    // Collected first and removed after the walk, so that deleting does not disturb the listing.
    std::vector<fs::path> leftovers;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code kind_error;
        // is_directory follows links, so the second test lets a link to a folder be collected when
        // its name matches; remove then takes the link itself.
        if (it->is_directory(kind_error) && !it->is_symlink(kind_error)) continue;
        if (is_temporary_file_name(it->path().filename().native())) leftovers.push_back(it->path());
    }
    for (const fs::path& leftover : leftovers) fs::remove(leftover, error);
}

void remove_archive_leftovers(const fs::path& archive) {
    fs::path folder = archive.parent_path().empty() ? fs::path(".") : archive.parent_path();
    const std::string name = archive.filename().native();
    // The packed file and the database copy packed with it.
    const std::string own = "." + name + ".tmp-";
    // For "a.pagora" the two prefixes are ".a.pagora.tmp-" and ".a.pagora.db.tmp-", so the
    // leftovers of "b.pagora" beside it stay.
    const std::string copy = "." + name + ".db.tmp-";
    std::error_code error;
    std::vector<fs::path> leftovers;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string entry = it->path().filename().native();
        if (entry.starts_with(own) || entry.starts_with(copy)) leftovers.push_back(it->path());
    }
    for (const fs::path& leftover : leftovers) fs::remove(leftover, error);
}

namespace {

void sync_folder(const fs::path& folder) {
    Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
}

fs::path parent_or_dot(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

TemporaryFile::~TemporaryFile() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
}

void commit_temporary_file(const fs::path& temporary, const fs::path& target) {
    {
        Descriptor file{::open(temporary.c_str(), O_RDONLY | O_CLOEXEC)};
        if (file.fd < 0) throw AppError::from_errno(errno);
        // Without this flush, a crash soon after the rename could leave the target name on
        // incomplete data.
        if (::fsync(file.fd) != 0) throw AppError::from_errno(errno);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) throw AppError::from_errno(errno);
    sync_folder(parent_or_dot(target));
}

void copy_file_atomically(const fs::path& source, const fs::path& target) {
    TemporaryFile temporary(temporary_path_beside(parent_or_dot(target), target.filename().native()));
    std::error_code error;
    fs::copy_file(source, temporary.path(), fs::copy_options::overwrite_existing, error);
    if (error) throw io_error(error);
    commit_temporary_file(temporary.path(), target);
    temporary.release();
}

bool metadata_readable(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string read_file(const fs::path& path) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) throw AppError::from_errno(errno);
    std::string out;
    // Sized once, so a large file is never copied while it grows.
    struct stat info {};
    // The size is only a hint: reading goes on until read gives 0, so a file that reports size 0
    // is still read to its end.
    if (::fstat(file.fd, &info) == 0 && info.st_size > 0) out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw AppError::from_errno(errno);
        }
        if (got == 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
}

namespace {

// Held for the whole life of an AppDataLock, so it guards the two variables below and keeps other
// threads out; being recursive, it lets one thread nest locks.
std::recursive_mutex lock_mutex;
int lock_depth = 0;
int lock_fd = -1;

}  // namespace

AppDataLock::AppDataLock() {
    lock_mutex.lock();
    // Only the outermost lock opens the file: a flock belongs to one opening of it, so a second
    // descriptor in this process would block on the first.
    if (lock_depth++ > 0) return;
    try {
        fs::path folder = app_data_dir();
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) throw io_error(error);
        fs::path file = folder / "pagora.lock";
        lock_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock_fd < 0) throw AppError::from_errno(errno);
        while (::flock(lock_fd, LOCK_EX) != 0) {
            if (errno != EINTR) throw AppError::from_errno(errno);
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so descriptor, depth and mutex are
        // all put back here.
        if (lock_fd >= 0) ::close(lock_fd);
        lock_fd = -1;
        --lock_depth;
        lock_mutex.unlock();
        throw;
    }
}

AppDataLock::~AppDataLock() {
    // Closing the descriptor drops the flock. It happens before the mutex is unlocked, so the next
    // thread finds depth 0 and no descriptor.
    if (--lock_depth == 0 && lock_fd >= 0) {
        ::close(lock_fd);
        lock_fd = -1;
    }
    lock_mutex.unlock();
}

// Not re-entrant, unlike AppDataLock: a second one on the same file, even in the same thread,
// waits for the first to be destroyed.
ExclusiveFileLock::ExclusiveFileLock(const fs::path& file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) throw AppError::from_errno(errno);
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int failure = errno;
            ::close(fd_);
            throw AppError::from_errno(failure);
        }
    }
}

ExclusiveFileLock::~ExclusiveFileLock() { ::close(fd_); }

}  // namespace pagora::files
