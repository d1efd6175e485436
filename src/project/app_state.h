/// app-state.json: the recent projects, their open flags, and the commands that read and tidy them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "json/record_fwd.h"

namespace pagora::project {

struct RecentProject {
    std::string project_id;
    std::string name;
    std::optional<std::string> pagora_file_path;
    std::string working_directory;
    base::UtcDateTime last_opened;
    bool was_open_on_quit = false;
};
const json::Record<RecentProject>& json_record(const RecentProject*);

struct AppState {
    std::vector<RecentProject> recent_projects;
    std::string last_app_version = "1.0.1";
};
const json::Record<AppState>& json_record(const AppState*);

/// app_data_dir() / "app-state.json"
std::filesystem::path app_state_path();
/// The state on disk; an empty list when there is no file ("io" when unreadable, "json" when damaged).
AppState load_app_state();
/// Whether app-state.json exists (its metadata can be read).
bool app_state_exists();
/// Writes the state atomically, creating its folder.
void save_app_state(const AppState& state);

/// Loads, changes and saves the state under the app-data lock, so no other process of ours interleaves.
void update_app_state(const std::function<void(AppState&)>& change);

void upsert_recent_project(AppState& state, const RecentProject& entry);
void mark_only_project_open(AppState& state, const std::string& project_id);
void clear_open_flag(AppState& state, const std::string& project_id);
RecentProject* find_recent_project(AppState& state, const std::string& project_id);

/// Entries sorted by last_opened, newest first (stable).
std::vector<RecentProject> recent_projects_newest_first(const AppState& state);
/// Ids of entries whose project file cannot be examined, in stored order.
std::vector<std::string> missing_project_ids(const AppState& state);
/// Removes every entry with that id.
void remove_recent_project(const std::string& project_id);
/// Gives the first entry with that id no project file; saves only when there is such an entry.
void clear_project_file_path(const std::string& project_id);
/// Entries flagged open whose working directory exists, in stored order.
std::vector<RecentProject> crash_recovery_entries();
/// Marks a project folder whose creation has begun, before anything else is written into it; the mark
/// goes once a recent entry names the folder. Failures are "io".
void mark_half_made(const std::filesystem::path& working_directory);
void clear_half_made(const std::filesystem::path& working_directory);

/// Removes working directories that no entry names. Without app-state.json it removes only folders
/// that a killed creation left: marked half-made and never saved; an unreadable app-state.json
/// removes nothing.
std::uint32_t cleanup_orphan_working_dirs();

}  // namespace pagora::project
