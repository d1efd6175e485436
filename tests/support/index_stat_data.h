/// Whether a snapshot index's entry of a file holds the file's present stat data, as a snapshot compares it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "vcs/git_handles.h"

namespace pagora::testing {

// Looks up the stage 0 entry and compares size, inode and both timestamps down to the nanosecond.
// A missing entry or a missing file answers false.
inline bool index_matches_file(git_repository* repository, const std::filesystem::path& dir, const std::string& path) {
    vcs::Index index = vcs::make_git<vcs::Index>(git_repository_index, repository);
    const git_index_entry* entry = git_index_get_bypath(index.get(), path.c_str(), 0);
    struct stat status {};
    // lstat describes a symbolic link itself rather than its target.
    if (entry == nullptr || ::lstat((dir / path).c_str(), &status) != 0) return false;
    // The index entry keeps these fields in 32 bits, so the file's values are cut the same way
    // before comparing: a size of 4294967297 bytes is compared as 1.
    return entry->file_size == static_cast<std::uint32_t>(status.st_size) &&
           entry->ino == static_cast<std::uint32_t>(status.st_ino) &&
           entry->mtime.seconds == static_cast<std::int32_t>(status.st_mtim.tv_sec) &&
           entry->mtime.nanoseconds == static_cast<std::uint32_t>(status.st_mtim.tv_nsec) &&
           entry->ctime.seconds == static_cast<std::int32_t>(status.st_ctim.tv_sec) &&
           entry->ctime.nanoseconds == static_cast<std::uint32_t>(status.st_ctim.tv_nsec);
}

}  // namespace pagora::testing
