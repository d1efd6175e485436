/*
 * Keeps the recent projects in one JSON file and answers questions about them. Functions that take
 * an AppState touch only the caller's copy in memory; nothing reaches the disk until
 * save_app_state writes the whole state back. update_app_state and clear_project_file_path hold
 * the app-data lock from load to save, while load_app_state and save_app_state take no lock
 * themselves, so a caller that pairs them must hold it. Entries are matched with same_project_id,
 * and a lookup gives the first match in stored order.
 */
#include "project/app_state.h"

#include <algorithm>
#include <system_error>

#include "base/app_error.h"
#include "database/project_layout.h"
#include "files/app_paths.h"
#include "files/file_ops.h"
#include "project/archive.h"
#include "json/record.h"

using pagora::db::same_project_id;
using pagora::files::AppDataLock;
using pagora::files::app_data_dir;
using pagora::files::io_error;
using pagora::files::metadata_readable;
using pagora::files::read_file;
using pagora::files::write_file_atomically;

namespace pagora::project {

namespace fs = std::filesystem;

const json::Record<RecentProject>& json_record(const RecentProject*) {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The pointer parameter only selects the overload and is not read.
    static const json::Record<RecentProject> record{"RecentProject", {
        json::field("project_id", &RecentProject::project_id),
        json::field("name", &RecentProject::name),
        json::field("pagora_file_path", &RecentProject::pagora_file_path),
        json::field("working_directory", &RecentProject::working_directory),
        json::field("last_opened", &RecentProject::last_opened),
        json::field("was_open_on_quit", &RecentProject::was_open_on_quit),
    }};
    return record;
}

const json::Record<AppState>& json_record(const AppState*) {
    static const json::Record<AppState> record{"AppState", {
        json::field("recent_projects", &AppState::recent_projects),
        json::field("last_app_version", &AppState::last_app_version),
    }};
    return record;
}

fs::path app_state_path() { return app_data_dir() / "app-state.json"; }

bool app_state_exists() {
    return metadata_readable(app_state_path());
}

AppState load_app_state() {
    fs::path path = app_state_path();
    if (!metadata_readable(path)) return AppState{};
    std::string text = read_file(path);
    try {
        // Only parsing sits inside the try: a damaged file becomes a "json" error, while a failure
        // of read_file keeps its own kind.
        return json::from_text<AppState>(std::move(text));
    } catch (const json::Error& failure) {
        throw AppError::json(failure.message());
    }
}

void save_app_state(const AppState& state) {
    fs::path path = app_state_path();
    std::error_code error;
    // A folder that already exists is no error here.
    fs::create_directories(path.parent_path(), error);
    if (error) throw io_error(error);
    write_file_atomically(path, json::dump_pretty(json::to_json(state)));
}

// If `change` throws, the save is not reached and the file stays as it was.
void update_app_state(const std::function<void(AppState&)>& change) {
    AppDataLock lock;
    AppState state = load_app_state();
    change(state);
    save_app_state(state);
}

// An existing entry keeps its place in the list and its working_directory; the one in `entry` is
// used only when the project is new.
void upsert_recent_project(AppState& state, const RecentProject& entry) {
    if (RecentProject* existing = find_recent_project(state, entry.project_id)) {
        existing->name = entry.name;
        existing->pagora_file_path = entry.pagora_file_path;
        existing->last_opened = entry.last_opened;
        existing->was_open_on_quit = entry.was_open_on_quit;
        return;
    }
    state.recent_projects.push_back(entry);
}

// An id that matches no entry clears the flag everywhere.
void mark_only_project_open(AppState& state, const std::string& project_id) {
    for (RecentProject& entry : state.recent_projects) entry.was_open_on_quit = same_project_id(entry.project_id, project_id);
}

void clear_open_flag(AppState& state, const std::string& project_id) {
    if (RecentProject* entry = find_recent_project(state, project_id)) entry->was_open_on_quit = false;
}

// The pointer leads into state.recent_projects, so adding or removing entries can leave it
// dangling.
RecentProject* find_recent_project(AppState& state, const std::string& project_id) {
    for (RecentProject& entry : state.recent_projects) {
        if (same_project_id(entry.project_id, project_id)) return &entry;
    }
    return nullptr;
}

std::vector<RecentProject> recent_projects_newest_first(const AppState& state) {
    std::vector<RecentProject> sorted = state.recent_projects;
    // Sorts a copy, so the stored order does not change.
    std::stable_sort(sorted.begin(), sorted.end(), [](const RecentProject& a, const RecentProject& b) {
        return a.last_opened.time > b.last_opened.time;
    });
    return sorted;
}

std::vector<std::string> missing_project_ids(const AppState& state) {
    std::vector<std::string> ids;
    for (const RecentProject& entry : state.recent_projects) {
        // An entry without a project file has nothing that could be missing.
        if (!entry.pagora_file_path) continue;
        if (!metadata_readable(*entry.pagora_file_path)) ids.push_back(entry.project_id);
    }
    return ids;
}

void remove_recent_project(const std::string& project_id) {
    update_app_state([&](AppState& state) {
        std::erase_if(state.recent_projects, [&](const RecentProject& entry) { return same_project_id(entry.project_id, project_id); });
    });
}

void clear_project_file_path(const std::string& project_id) {
    // Does its own load and save because update_app_state would write the file even when no entry
    // matched.
    AppDataLock lock;
    AppState state = load_app_state();
    RecentProject* entry = find_recent_project(state, project_id);
    if (!entry) return;
    entry->pagora_file_path.reset();
    save_app_state(state);
}

std::vector<RecentProject> crash_recovery_entries() {
    std::vector<RecentProject> entries;
    for (RecentProject& entry : load_app_state().recent_projects) {
        if (!entry.was_open_on_quit) continue;
        // The loaded state is a temporary that lives until the loop ends, so its entries can be
        // moved out.
        if (metadata_readable(entry.working_directory)) entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace pagora::project
