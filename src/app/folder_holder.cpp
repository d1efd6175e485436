/*
 * Lets one program at a time use a data folder, through an exclusive lock on a file inside it. The
 * lock lasts as long as the descriptor the object owns; the text in the file only tells a refused
 * program who holds it.
 */
#include "app/folder_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "base/app_error.h"
#include "text/utf8_text.h"

namespace pagora::app {

namespace fs = std::filesystem;

namespace {

/// The holder's own line, read back as text; empty when it has not written one yet.
std::string holder_text(int fd) {
    // Reads at explicit offsets and stops at 4096 bytes, the end of the file or an error.
    std::string text;
    char buffer[512];
    off_t offset = 0;
    while (text.size() < 4096) {
        ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text::lossy_utf8(text);
}

}  // namespace

std::unique_ptr<FolderHolder> FolderHolder::take(const fs::path& data_dir, const std::string& who) {
    std::error_code error;
    // A failure here is not reported itself; the open below then fails and throws.
    fs::create_directories(data_dir, error);
    fs::path file = data_dir / holder_file_name;
    // Close-on-exec keeps a program started from this one from inheriting the descriptor and with
    // it the lock.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) throw AppError::from_errno(errno);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Saved first, because reading the file and closing it can change errno.
        int failure = errno;
        std::string holder = failure == EWOULDBLOCK ? holder_text(fd) : std::string();
        ::close(fd);
        if (failure != EWOULDBLOCK) throw AppError::from_errno(failure);
        if (holder.empty()) holder = "another Pagora program";
        throw FolderHeld(fmt::format("the data folder {} is in use by {}", file.parent_path().string(), holder));
    }
    // Owned before describe() runs, so an exception there still closes the descriptor.
    std::unique_ptr<FolderHolder> held(new FolderHolder(fd));
    held->describe(who);
    return held;
}

// Closing releases the lock; the file itself stays in the folder.
FolderHolder::~FolderHolder() { ::close(fd_); }

void FolderHolder::describe(const std::string& who) {
    std::string line = fmt::format("{} (process {})\n", who, ::getpid());
    // Written in place, then cut to its length (the lines only grow: the address comes later).
    if (::pwrite(fd_, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size())) {
        (void)::ftruncate(fd_, static_cast<off_t>(line.size()));
    }
}

}  // namespace pagora::app
