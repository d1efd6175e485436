/*
 * Device and inode number from stat identify the file; any stat failure, a missing path included,
 * gives none.
 */
#include "files/file_identity.h"

#include <sys/stat.h>

namespace pagora::files {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace pagora::files
