/*
 * Fixes the exact text of the app state file and the behaviour of the functions around it. Some of
 * these change an AppState in memory and leave saving to the caller; others, such as
 * remove_recent_project, load the file, act and store the result themselves. The file also decides
 * which project folders count as orphans, so several tests make sure that a missing or damaged
 * file never leads to a deletion. Each test works in its own scratch home.
 */
#include <gtest/gtest.h>

#include "base/app_error.h"
#include "project/app_state.h"
#include "scratch_home.h"

using pagora::base::UtcDateTime;
using pagora::base::parse_rfc3339;
using pagora::project::AppState;
using pagora::project::RecentProject;
using pagora::project::app_state_path;
using pagora::project::cleanup_orphan_working_dirs;
using pagora::project::clear_open_flag;
using pagora::project::clear_project_file_path;
using pagora::project::crash_recovery_entries;
using pagora::project::load_app_state;
using pagora::project::mark_only_project_open;
using pagora::project::missing_project_ids;
using pagora::project::recent_projects_newest_first;
using pagora::project::remove_recent_project;
using pagora::project::save_app_state;
using pagora::project::upsert_recent_project;

namespace pagora {
namespace {

namespace fs = std::filesystem;

class AppStateFile : public testing::ScratchHome {
protected:
    // Derives the name and working directory from the id, so expected values can be written out by
    // hand. `opened` must be a valid RFC 3339 time, because the parse result is dereferenced
    // unchecked.
    static RecentProject entry(const std::string& id, const char* opened, std::optional<std::string> file = {},
                               bool open = false) {
        return RecentProject{id, "Name " + id, std::move(file), "/wd/" + id, UtcDateTime{*parse_rfc3339(opened)}, open};
    }
};

TEST_F(AppStateFile, MissingFileIsAnEmptyListAndNothingIsWritten) {
    AppState state = load_app_state();
    EXPECT_TRUE(state.recent_projects.empty());
    EXPECT_EQ(state.last_app_version, "1.0.1");
    // Loading must not create the file as a side effect: its absence is what tells the clean-up to
    // remove nothing.
    EXPECT_FALSE(fs::exists(app_state_path()));
    EXPECT_EQ(cleanup_orphan_working_dirs(), 0u);
}

TEST_F(AppStateFile, ExactFileLayoutAndOptionalFilePath) {
    AppState state;
    save_app_state(state);
    // Compared as a whole, so key order, the two-space indent and the lack of a final line break
    // are all part of the format.
    EXPECT_EQ(read(app_state_path()), "{\n  \"recent_projects\": [],\n  \"last_app_version\": \"1.0.1\"\n}");
    // The fraction .5 comes back as .500, padded to milliseconds.
    state.recent_projects.push_back(entry("a", "2025-01-01T00:00:00.5Z", "/x.pagora", true));
    save_app_state(state);
    EXPECT_EQ(read(app_state_path()),
              "{\n  \"recent_projects\": [\n    {\n      \"project_id\": \"a\",\n      \"name\": \"Name a\",\n"
              "      \"pagora_file_path\": \"/x.pagora\",\n      \"working_directory\": \"/wd/a\",\n"
              "      \"last_opened\": \"2025-01-01T00:00:00.500Z\",\n      \"was_open_on_quit\": true\n    }\n  ],\n"
              "  \"last_app_version\": \"1.0.1\"\n}");

    // Lacks the optional file path and carries an unknown key, "other"; neither may stop the file
    // from loading.
    write(app_state_path(), R"({"recent_projects":[{"project_id":"a","name":"n","working_directory":"/w",)"
                            R"("last_opened":"2025-01-01T00:00:00Z","was_open_on_quit":false,"other":1}],"last_app_version":"0.9"})");
    state = load_app_state();
    ASSERT_EQ(state.recent_projects.size(), 1u);
    EXPECT_FALSE(state.recent_projects[0].pagora_file_path);
    // The stored version is kept as read and not replaced by the running one.
    EXPECT_EQ(state.last_app_version, "0.9");
    save_app_state(state);
    // A missing path is written back as an explicit null, not left out.
    EXPECT_NE(read(app_state_path()).find("\"pagora_file_path\": null"), std::string::npos);
}

TEST_F(AppStateFile, DamagedFileIsReportedAndNeverReplaced) {
    // The entry lacks `was_open_on_quit`, which is required, unlike the file path.
    const std::string damaged =
        R"({"recent_projects":[{"project_id":"a","name":"n","working_directory":"/w","last_opened":"2025-01-01T00:00:00Z"}],"last_app_version":"1"})";
    write(app_state_path(), damaged);
    for (auto action : std::initializer_list<std::function<void()>>{
             [] { load_app_state(); }, [] { remove_recent_project("a"); }, [] { cleanup_orphan_working_dirs(); }}) {
        // No entry names this folder, so a clean-up that took the unreadable file for an empty
        // list would delete it.
        fs::create_directories(projects() / "0f8fad5b-d9cb-469f-a165-70867728950e");
        try {
            action();
            ADD_FAILURE();
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::json);
            EXPECT_TRUE(error.message().starts_with("JSON error: missing field `was_open_on_quit`")) << error.message();
        }
    }
    // The commands that would write must fail at loading, before they touch the file.
    EXPECT_EQ(read(app_state_path()), damaged);
    EXPECT_TRUE(fs::exists(projects() / "0f8fad5b-d9cb-469f-a165-70867728950e"));
}

TEST_F(AppStateFile, EntryOperations) {
    AppState state;
    upsert_recent_project(state, entry("a", "2025-01-01T00:00:00Z"));
    // One nanosecond after "a", and the changed "a" below is two after, so ordering needs the full
    // precision.
    upsert_recent_project(state, entry("b", "2025-01-01T00:00:00.000000001Z", "/b.pagora", true));
    RecentProject changed = entry("a", "2025-01-01T00:00:00.000000002Z", "/a.pagora", true);
    changed.working_directory = "/elsewhere";
    upsert_recent_project(state, changed);
    ASSERT_EQ(state.recent_projects.size(), 2u);
    // Updating a known id takes the new file path but keeps the working directory it had, "/wd/a"
    // and not "/elsewhere".
    EXPECT_EQ(state.recent_projects[0].working_directory, "/wd/a");
    EXPECT_EQ(state.recent_projects[0].pagora_file_path, "/a.pagora");

    std::vector<RecentProject> sorted = recent_projects_newest_first(state);
    // "a" comes first only because the update also took its new time; with its old one it would
    // sort behind "b".
    EXPECT_EQ(sorted[0].project_id, "a");
    EXPECT_EQ(sorted[1].project_id, "b");

    // Both entries are flagged at this point, so the call must clear "a" as well as leave "b" set.
    mark_only_project_open(state, "b");
    EXPECT_FALSE(state.recent_projects[0].was_open_on_quit);
    EXPECT_TRUE(state.recent_projects[1].was_open_on_quit);
    clear_open_flag(state, "b");
    // An unknown id is ignored.
    clear_open_flag(state, "zzz");
    EXPECT_FALSE(state.recent_projects[1].was_open_on_quit);
}

TEST_F(AppStateFile, CommandsOnTheFile) {
    write(root / "exists.pagora", "x");
    AppState state;
    // "a" has its file, "b" names one that is gone, and "c" was never saved to a file.
    state.recent_projects = {entry("a", "2025-01-01T00:00:00Z", (root / "exists.pagora").string(), true),
                             entry("b", "2025-01-01T00:00:00Z", (root / "gone.pagora").string(), true),
                             entry("c", "2025-01-01T00:00:00Z")};
    state.recent_projects[0].working_directory = root.string();
    save_app_state(state);

    // "c" is not missing, since it has no path that could be gone.
    EXPECT_EQ(missing_project_ids(load_app_state()), std::vector<std::string>{"b"});
    std::vector<RecentProject> flagged = crash_recovery_entries();
    // "b" is flagged too but is left out: unlike "a", neither its working directory nor its file
    // exists.
    ASSERT_EQ(flagged.size(), 1u);
    EXPECT_EQ(flagged[0].project_id, "a");

    std::string before = read(app_state_path());
    clear_project_file_path("nobody");
    // An unknown id leaves the file's bytes as they were.
    EXPECT_EQ(read(app_state_path()), before);
    clear_project_file_path("b");
    EXPECT_FALSE(load_app_state().recent_projects[1].pagora_file_path);

    remove_recent_project("zzz");
    EXPECT_EQ(load_app_state().recent_projects.size(), 3u);
    remove_recent_project("a");
    EXPECT_EQ(load_app_state().recent_projects.size(), 2u);
}

TEST_F(AppStateFile, OrphanCleanupKeepsKnownAndUnderscoreFolders) {
    const std::string known = "11111111-1111-4111-8111-111111111111";
    const std::string orphan = "22222222-2222-4222-8222-222222222222";
    AppState state;
    // The entry's working directory lies under /wd, not here, so the folder is kept for its name
    // and not for its path.
    state.recent_projects = {entry(known, "2025-01-01T00:00:00Z")};
    save_app_state(state);
    write(projects() / known / "workspace.json", "{}");
    write(projects() / orphan / "workspace.json", "{}");
    write(projects() / "_temp_unpack" / "x", "x");
    write(projects() / "plain-file", "x");
    // Counts the orphan alone; the underscore folder and the plain file are passed over.
    EXPECT_EQ(cleanup_orphan_working_dirs(), 1u);
    EXPECT_TRUE(fs::exists(projects() / known));
    EXPECT_FALSE(fs::exists(projects() / orphan));
    EXPECT_TRUE(fs::exists(projects() / "_temp_unpack"));
    EXPECT_TRUE(fs::exists(projects() / "plain-file"));

    // Without app-state.json nothing is an orphan: work never saved to a file would be lost.
    fs::remove(app_state_path());
    // Made again, since the first clean-up removed it.
    write(projects() / orphan / "workspace.json", "{}");
    EXPECT_EQ(cleanup_orphan_working_dirs(), 0u);
    EXPECT_TRUE(fs::exists(projects() / orphan));
}

}  // namespace
}  // namespace pagora
