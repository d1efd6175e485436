/*
 * Writes go to a hidden temporary file in the target's own folder, which is flushed and closed
 * before the target name refers to it. Replacing renames it over the target, while creating links
 * it, since link refuses a name that exists. The TempFile guard removes the temporary name after a
 * failure, and after a successful link too, as the file then has both names. Last, the folder is
 * synced so that the new name lasts.
 */
#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/app_error.h"

namespace pagora::files {

namespace {

/// A flushed and closed temporary file beside the target; unlinked at scope end unless kept.
struct TempFile {
    std::string path;
    int fd = -1;
    bool kept = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!kept) ::unlink(path.c_str());
    }
};

std::filesystem::path folder_of(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

void write_temporary(TempFile& temp, const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    temp.path = (folder_of(path) / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    temp.fd = ::mkstemp(temp.path.data());
    if (temp.fd < 0) {
        temp.kept = true;  // nothing was created
        throw AppError::from_errno(errno);
    }
    // mkstemp gives access to the owner alone, so the wanted mode is set on the descriptor, where
    // the umask has no effect.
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
    // The guard forgets the descriptor before close, so that a failing close is not followed by a
    // second one in the destructor.
    int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) throw AppError::from_errno(errno);
}

/// Makes a new or replaced name durable; a folder that cannot be synced still holds the new file.
void sync_folder(const std::filesystem::path& folder) {
    int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    struct stat old_file {};
    // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100640
    // becomes 0640.
    if (::stat(path.c_str(), &old_file) == 0) mode = old_file.st_mode & 07777;
    TempFile temp;
    write_temporary(temp, path, bytes, mode);
    if (::rename(temp.path.c_str(), path.c_str()) != 0) throw AppError::from_errno(errno);
    temp.kept = true;
    sync_folder(folder_of(path));
}

bool create_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    TempFile temp;
    write_temporary(temp, path, bytes, mode);
    if (::link(temp.path.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) return false;
        throw AppError::from_errno(errno);
    }
    sync_folder(folder_of(path));
    return true;
}

bool is_temporary_file_name(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') return false;
    // A marker above index 1 means there is a name between the dot and the marker: ".a.tmp-x" has
    // it at 2, while "..tmp-x" has it at 1 and is refused.
    std::size_t marker = name.find(".tmp-", 1);
    return marker != std::string_view::npos && marker > 1;
}

}  // namespace pagora::files
