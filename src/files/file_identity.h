/// Which file a path names now: a file put in place of another at the same path is another file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace pagora::files {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file at `path` (links followed), or none when it cannot be had.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace pagora::files
