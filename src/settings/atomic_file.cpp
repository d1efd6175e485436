/*
 * Replaces a file through a temporary one, so readers see either the old content or the whole new
 * one. The order matters: write, sync, close, then rename; a failure before the rename throws and
 * TempFile removes the leftover.
 */
#include "settings/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/app_error.h"

namespace pagora {

namespace {

/// Unlinks the temporary file unless it was renamed into place.
struct TempFile {
    std::string path;
    int fd = -1;
    bool kept = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!kept) ::unlink(path.c_str());
    }
};

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    std::filesystem::path folder = path.parent_path();
    // A bare name such as "settings.json" has no parent path.
    if (folder.empty()) folder = ".";
    TempFile temp;
    // The same folder keeps the rename within one file system; mkstemp fills in the X's in place.
    temp.path = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    temp.fd = ::mkstemp(temp.path.data());
    if (temp.fd < 0) {
        temp.kept = true;  // nothing was created
        throw AppError::from_errno(errno);
    }
    struct stat old_file {};
    // An existing file's permissions win over the caller's mode; the mask drops the file-type
    // bits.
    if (::stat(path.c_str(), &old_file) == 0) mode = old_file.st_mode & 07777;
    if (::fchmod(temp.fd, mode) != 0) throw AppError::from_errno(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(temp.fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw AppError::from_errno(errno);
        }
        done += static_cast<std::size_t>(written);
    }
    if (::fsync(temp.fd) != 0) throw AppError::from_errno(errno);
    int fd = temp.fd;
    // Cleared first, so the destructor cannot close the descriptor twice.
    temp.fd = -1;
    if (::close(fd) != 0) throw AppError::from_errno(errno);
    if (::rename(temp.path.c_str(), path.c_str()) != 0) throw AppError::from_errno(errno);
    temp.kept = true;
    // Make the rename itself durable; a folder that cannot be synced still holds the new file.
    int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
}

}  // namespace pagora
