#include "project/app_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>

#include <spdlog/spdlog.h>

#include "base/app_error.h"
#include "database/project_layout.h"
#include "files/app_paths.h"
#include "files/file_ops.h"
#include "project/archive.h"

using pagora::db::canonical_project_id;
using pagora::files::AppDataLock;
using pagora::files::io_error;
using pagora::files::metadata_readable;
using pagora::files::path_text;
using pagora::files::projects_base_dir;
using pagora::files::write_file_atomically;

namespace pagora::project {

namespace fs = std::filesystem;

namespace {

constexpr const char* half_made_marker = ".pagora_half_made";

/// A folder that a creation began and never finished: its mark is there, and it was never saved
/// (no sync marker), so no recent entry could ever have listed it.
bool left_half_made(const fs::path& folder) {
    struct stat info {};
    if (::lstat((folder / half_made_marker).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return !metadata_readable(folder / sync_marker_name);
}

}  // namespace

void mark_half_made(const fs::path& working_directory) {
    write_file_atomically(working_directory / half_made_marker, "");
}

void clear_half_made(const fs::path& working_directory) {
    std::error_code error;
    fs::remove(working_directory / half_made_marker, error);
    if (error) throw io_error(error);
}

std::uint32_t cleanup_orphan_working_dirs() {
    fs::path base = projects_base_dir();
    if (!metadata_readable(base)) return 0;
    std::error_code error;
    // Held by every creation until its entry is saved: a marked folder seen here belongs to a dead run.
    AppDataLock lock;
    // Without a state file every folder would look orphaned, work never saved to a file included: only
    // folders provably left by a killed creation go.
    const bool state_known = app_state_exists();
    if (!state_known) spdlog::warn("No app-state.json; leaving working directories in place");
    std::set<std::string> known;
    if (state_known) {
        AppState state = load_app_state();
        for (const RecentProject& entry : state.recent_projects) known.insert(canonical_project_id(entry.project_id));
    }

    std::vector<fs::path> orphans;
    fs::directory_iterator it(base, error);
    if (error) throw io_error(error);
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) throw io_error(error);
        const fs::directory_entry& entry = *it;
        std::error_code kind_error;
        if (entry.is_symlink(kind_error) || !entry.is_directory(kind_error)) continue;
        std::string name = path_text(entry.path().filename());
        if (name.starts_with("_") || known.contains(canonical_project_id(name))) continue;
        if (!state_known && !left_half_made(entry.path())) continue;
        orphans.push_back(entry.path());
    }
    if (error) throw io_error(error);
    std::uint32_t removed = 0;
    for (const fs::path& orphan : orphans) {
        fs::remove_all(orphan, error);
        if (error) throw io_error(error);
        ++removed;
        spdlog::info("Cleaned up orphan working dir: {}", path_text(orphan.filename()));
    }
    return removed;
}

}  // namespace pagora::project
