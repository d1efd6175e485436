/*
 * Answers two separate questions about a write target: whether what stands there now may be
 * written onto, and whether the path lies among the program's own files. The first looks at the
 * last path part itself without following a link. The second compares resolved paths, so that a
 * link elsewhere that leads into the data folder still counts as inside it.
 */
#include "files/write_targets.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "files/app_paths.h"

using pagora::base::best_effort_or;

namespace pagora::files {

namespace fs = std::filesystem;

namespace {

/// The absolute path with the links of its existing part resolved.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) absolute = path;
    fs::path out = fs::weakly_canonical(absolute, error);
    if (error) out = absolute.lexically_normal();
    // A trailing slash leaves an empty last part that would upset the comparison by parts: "/a/b/"
    // becomes "/a/b".
    if (!out.has_filename() && out.has_parent_path()) out = out.parent_path();
    return out;
}

// Compares whole path parts, so "/data/x" is inside "/data" and "/data2/x" is not; a folder is
// inside itself.
bool inside(const fs::path& path, const fs::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

}  // namespace

void check_regular_file_target(const fs::path& target, std::string_view what) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        // A missing target is a new file; other failures, such as a parent folder that may not be
        // searched, are thrown.
        if (errno == ENOENT) return;
        throw AppError::from_errno(errno);
    }
    std::string kind;
    if (S_ISLNK(info.st_mode)) {
        kind = "a symbolic link";
    } else if (S_ISDIR(info.st_mode)) {
        kind = "a folder";
    } else if (S_ISFIFO(info.st_mode)) {
        kind = "a FIFO";
    } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        kind = "a device";
    } else if (!S_ISREG(info.st_mode)) {
        kind = "not a regular file";
    }
    if (kind.empty()) return;
    if (!kind.starts_with("not")) kind = "it is " + kind;
    throw AppError::io(std::string(what) + " target " + target.string() + " is not written: " + kind +
                       ". Choose a new file or a regular file.");
}

bool is_application_file(const fs::path& target) {
    fs::path chosen = resolved(target);
    // Asked first, so a file in the log folder counts even when the data folder cannot be had.
    if (best_effort_or<AppError>("place the log folder", false,
                                 [&] { return inside(chosen, resolved(logging::log_dir())); })) {
        return true;
    }
    fs::path data;
    try {
        data = resolved(app_data_dir());
    } catch (const AppError&) {
        return false;
    }
    if (!inside(chosen, data)) return false;
    // Directly in the data folder every name is the program's but a project archive's; below it, the
    // folders the program makes are its own and the rest are folders the author made there.
    if (chosen.parent_path() == data) return chosen.extension() != ".pagora";
    for (const fs::path& folder : app_owned_folders()) {
        if (inside(chosen, resolved(folder))) return true;
    }
    return false;
}

}  // namespace pagora::files
