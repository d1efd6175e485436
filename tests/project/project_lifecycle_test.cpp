/*
 * Exercises the life of a project from creation through saving, closing and reopening to renaming,
 * deletion and recovery. A project lives in a working directory named by its id, is listed in the
 * app state, and may be bound to an archive file that is packed from the directory and unpacked
 * into it. Much of the code turns on modification times: a directory newer than its last sync is
 * kept aside on opening, and an archive newer than it is imported again. The tests therefore move
 * file times by hand instead of waiting.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "base/app_error.h"
#include "database/connection.h"
#include "files/file_ops.h"
#include "project/app_state.h"
#include "project/archive.h"
#include "project/project_lifecycle.h"
#include "scratch_home.h"
#include "support/index_stat_data.h"
#include "vcs/snapshot_repository.h"

using pagora::db::open_project_database;
using pagora::files::AppDataLock;
using pagora::project::AppState;
using pagora::project::ProjectInfo;
using pagora::project::RecentProject;
using pagora::project::app_state_path;
using pagora::project::check_sync_conflict;
using pagora::project::cleanup_orphan_working_dirs;
using pagora::project::close_project;
using pagora::project::create_project;
using pagora::project::delete_project;
using pagora::project::export_backup;
using pagora::project::find_recent_project;
using pagora::project::load_app_state;
using pagora::project::mark_project_open;
using pagora::project::open_project;
using pagora::project::pack_project_archive;
using pagora::project::read_workspace_manifest;
using pagora::project::reload_from_archive;
using pagora::project::remove_recent_project;
using pagora::project::rename_project;
using pagora::project::save_project_archive;
using pagora::project::save_project_as;
using pagora::project::set_kept_aside_listener;

namespace pagora {
namespace {

namespace fs = std::filesystem;

std::string one_text(const fs::path& database, const std::string& sql) {
    SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, sql);
    if (!query.executeStep()) return "<none>";
    return query.getColumn(0).getString();
}

// Lists the entry names of an archive. An archive that cannot be opened gives an empty list, so
// callers should look for names they expect and not just for missing ones.
std::vector<std::string> zip_names(const fs::path& archive) {
    int code = 0;
    zip_t* handle = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    std::vector<std::string> names;
    if (!handle) return names;
    for (zip_int64_t index = 0; index < zip_get_num_entries(handle, 0); ++index) {
        // The name belongs to the archive handle and is copied into the list before the handle is
        // released.
        names.push_back(zip_get_name(handle, static_cast<zip_uint64_t>(index), 0));
    }
    // Discarding closes the handle without writing to the archive, so its modification time stays
    // as the tests set it.
    zip_discard(handle);
    return names;
}

// Moves the modification time by the given seconds from where it stands, so repeated shifts add
// up. It works on folders as well as files, and sets the access time to the same value.
void shift_mtime(const fs::path& path, int seconds) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    struct timespec times[2] = {info.st_mtim, info.st_mtim};
    times[0].tv_sec += seconds;
    times[1].tv_sec += seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class ProjectLifecycle : public testing::ScratchHome {
protected:
    // Returns a copy, because the pointer found leads into the local state. A missing entry fails
    // the test and yields an empty one, so the caller goes on without a null pointer.
    RecentProject entry_of(const std::string& id) {
        AppState state = load_app_state();
        RecentProject* entry = find_recent_project(state, id);
        EXPECT_NE(entry, nullptr) << id;
        return entry ? *entry : RecentProject{};
    }
    // Path of the regular chapter's scene, relative to the working directory. The filter on the
    // chapter type is needed because a new project also has a front matter chapter.
    std::string scene_path(const ProjectInfo& info) {
        return one_text(fs::path(info.working_directory) / "database.sqlite",
                        "SELECT manuscript_path FROM scenes s JOIN chapters c ON c.id = s.chapter_id "
                        "WHERE c.chapter_type = 'regular'");
    }
    // Names of all entries in the projects folder. A second name beside the project's id means
    // that a directory was kept aside or left over.
    std::set<std::string> project_folders() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(projects())) names.insert(entry.path().filename());
        return names;
    }
};

TEST_F(ProjectLifecycle, CreateSeedsTheProjectAndRecordsIt) {
    ProjectInfo info = create_project("My Novel");
    EXPECT_EQ(info.name, "My Novel");
    EXPECT_EQ(info.schema_version, 7u);
    EXPECT_EQ(info.app_version, "1.0.1");
    EXPECT_FALSE(info.pagora_file_path);
    // Equal stamps show that both come from one reading of the clock.
    EXPECT_EQ(info.created, info.last_modified);
    EXPECT_TRUE(info.created.ends_with("+00:00"));
    fs::path wd = info.working_directory;
    EXPECT_EQ(wd, projects() / info.project_id);
    for (const char* folder : {"manuscripts", "vectors", "backups", "assets/entities"}) {
        EXPECT_TRUE(fs::is_directory(wd / folder)) << folder;
    }
    fs::path db = wd / "database.sqlite";
    EXPECT_EQ(one_text(db, "SELECT group_concat(name || ':' || sort_order) FROM books"), "Book 1:0");
    // The inner query sorts the rows before they are joined: the front matter at 0, the first
    // chapter at 1.
    EXPECT_EQ(one_text(db, "SELECT group_concat(name || ':' || sort_order || ':' || chapter_type, '|') FROM "
                           "(SELECT * FROM chapters ORDER BY sort_order)"),
              "Book Pages:0:front_matter|Chapter 1:1:regular");
    // Counts just the scenes whose path follows from their own id, so a wrong path shows as a
    // lower number.
    EXPECT_EQ(one_text(db, "SELECT count(*) FROM scenes WHERE sort_order = 0 AND manuscript_path = 'manuscripts/' || id || '.md'"),
              "2");
    EXPECT_EQ(one_text(db, "SELECT name || ':' || sort_order || ':' || extra FROM timelines"),
              "Main Timeline:0:{\"color\":\"#60a5fa\"}");
    EXPECT_EQ(one_text(db, "SELECT group_concat(name || ':' || sort_order, '|') FROM (SELECT * FROM events ORDER BY sort_order)"),
              "Start:0|End:1");
    int files = 0;
    for (const auto& file : fs::directory_iterator(wd / "manuscripts")) {
        ++files;
        EXPECT_EQ(fs::file_size(file.path()), 0u);
    }
    // One file for each of the two scenes, and empty, since nothing has been written yet.
    EXPECT_EQ(files, 2);
    RecentProject entry = entry_of(info.project_id);
    EXPECT_EQ(entry.name, "My Novel");
    EXPECT_FALSE(entry.pagora_file_path);
    EXPECT_TRUE(entry.was_open_on_quit);
    EXPECT_EQ(entry.working_directory, info.working_directory);

    // An empty name is accepted and kept as it is. Projects are told apart by id, not by name.
    ProjectInfo unnamed = create_project("");
    EXPECT_EQ(unnamed.name, "");
    EXPECT_NE(unnamed.project_id, info.project_id);
}

TEST_F(ProjectLifecycle, SaveAsCloseAndOpenBringBackTheSameProject) {
    ProjectInfo info = create_project("My Novel");
    fs::path wd = info.working_directory;
    std::string scene = scene_path(info);
    write(wd / scene, "<p>It was a dark and stormy night.</p>");

    // Saving a project without a file writes no archive.
    save_project_archive(info.project_id);
    EXPECT_FALSE(entry_of(info.project_id).pagora_file_path);

    fs::path file = root / "novel.pagora";
    ProjectInfo saved = save_project_as(info.project_id, file.string());
    EXPECT_EQ(saved.project_id, info.project_id);
    EXPECT_EQ(saved.pagora_file_path, file.string());
    EXPECT_EQ(entry_of(info.project_id).pagora_file_path, file.string());
    std::vector<std::string> names = zip_names(file);
    EXPECT_NE(std::find(names.begin(), names.end(), "database.sqlite"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "workspace.json"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), scene), names.end());
    // Backups, debug output and the sync marker belong to this machine's working directory and
    // must not travel with the file.
    for (const std::string& name : names) {
        EXPECT_FALSE(name.starts_with("backups/") || name.starts_with("debug/") || name == ".pagora_sync_ts") << name;
    }
    // Saving again to the file the project is already bound to keeps the id; another path would
    // make a copy.
    EXPECT_EQ(save_project_as(info.project_id, file.string()).project_id, info.project_id);

    close_project(info.project_id);
    EXPECT_FALSE(entry_of(info.project_id).was_open_on_quit);
    // With the directory gone, all that the opening brings back must come from the archive.
    fs::remove_all(wd);

    ProjectInfo opened = open_project(file.string());
    EXPECT_EQ(opened.project_id, info.project_id);
    EXPECT_EQ(opened.name, "My Novel");
    EXPECT_EQ(opened.pagora_file_path, file.string());
    EXPECT_EQ(opened.working_directory, info.working_directory);
    EXPECT_EQ(read(wd / scene), "<p>It was a dark and stormy night.</p>");
    EXPECT_EQ(one_text(wd / "database.sqlite", "SELECT name FROM timelines"), "Main Timeline");
    EXPECT_FALSE(fs::exists(projects() / "_temp_unpack"));
    // The archive does not hold the marker, so the opening itself must have written it.
    EXPECT_TRUE(fs::exists(wd / ".pagora_sync_ts"));
    EXPECT_TRUE(entry_of(info.project_id).was_open_on_quit);

    // A second opening rebuilds the directory again.
    write(wd / "manuscripts/only-here.md", "x");
    // Both the file and its folder are set back an hour, as adding a file renews the folder's time
    // too. Otherwise the directory would count as newer and be kept aside, and the folder check
    // below would find two names.
    shift_mtime(wd / "manuscripts/only-here.md", -3600);
    shift_mtime(wd / "manuscripts", -3600);
    open_project(file.string());
    EXPECT_FALSE(fs::exists(wd / "manuscripts/only-here.md"));
    EXPECT_EQ(project_folders(), (std::set<std::string>{info.project_id}));
}

/// Whether the snapshot index's entry of `path` holds the file's present stat data, so a snapshot need not read it.
bool index_matches_file(const fs::path& wd, const std::string& path) {
    // The repository handle has to outlive the check, which borrows its raw pointer.
    vcs::Repository repository = vcs::open_repository(wd);
    return testing::index_matches_file(repository.get(), wd, path);
}

// Opening writes every file anew; the snapshot index that came with the file learns the stat data of the
// files written holding its blobs, and only of those: a scene edited to the same size after the last
// snapshot keeps its old entry, so the first snapshot after the opening still commits it.
TEST_F(ProjectLifecycle, OpeningRenewsTheSnapshotIndexOnlyForFilesThatHoldItsBlobs) {
    ProjectInfo info = create_project("Snapshots");
    fs::path wd = info.working_directory;
    write(wd / "manuscripts/kept.md", "<p>Kept as it was.</p>");
    write(wd / "manuscripts/edited.md", "<p>First words.</p>");
    ASSERT_NE(vcs::commit_all(wd, "before"), vcs::no_changes);
    // "First" and "Other" have the same length, so the file size gives no hint of the edit. The
    // archive then carries an index whose blob for this file is the old text.
    write(wd / "manuscripts/edited.md", "<p>Other words.</p>");
    fs::path file = root / "snapshots.pagora";
    save_project_as(info.project_id, file.string());
    close_project(info.project_id);

    open_project(file.string());
    EXPECT_TRUE(index_matches_file(wd, "manuscripts/kept.md"));
    // Had the entry been renewed with the stat data of the new file, the next snapshot would take
    // the old blob for current and miss the edit.
    EXPECT_FALSE(index_matches_file(wd, "manuscripts/edited.md"));
    std::string commit = vcs::commit_all(wd, "after opening");
    ASSERT_NE(commit, vcs::no_changes);
    EXPECT_EQ(vcs::read_file_at_commit(wd, "manuscripts/edited.md", commit), "<p>Other words.</p>");
    EXPECT_EQ(vcs::read_file_at_commit(wd, "manuscripts/kept.md", commit), "<p>Kept as it was.</p>");
    // The commit has settled both files, so a further snapshot finds nothing to do.
    EXPECT_EQ(vcs::commit_all(wd, "again"), vcs::no_changes);
}

TEST_F(ProjectLifecycle, AWorkingDirectoryWithNewerChangesIsKeptAsideNotDeleted) {
    ProjectInfo info = create_project("Kept");
    fs::path file = root / "kept.pagora";
    save_project_as(info.project_id, file.string());
    fs::path wd = info.working_directory;
    std::string scene = scene_path(info);
    write(wd / scene, "<p>typed after the save</p>");
    // Five seconds ahead puts the edit clearly after the sync marker written by the save.
    shift_mtime(wd / scene, 5);

    open_project(file.string());
    // The opened project shows the scene as it was packed, which was before the edit.
    EXPECT_EQ(read(wd / scene), "");
    std::set<std::string> folders = project_folders();
    ASSERT_EQ(folders.size(), 2u);
    std::string kept;
    for (const std::string& name : folders) {
        if (name != info.project_id) kept = name;
    }
    EXPECT_TRUE(kept.starts_with("_kept-" + info.project_id + "-")) << kept;
    EXPECT_EQ(read(projects() / kept / scene), "<p>typed after the save</p>");
    // The kept folder is no orphan for the clean-up.
    EXPECT_EQ(cleanup_orphan_working_dirs(), 0u);
}

TEST_F(ProjectLifecycle, FilesTheProgramWritesAfterAPackNeverMakeTheDirectoryNewer) {
    ProjectInfo info = create_project("Indexed");
    fs::path file = root / "indexed.pagora";
    save_project_as(info.project_id, file.string());
    fs::path wd = info.working_directory;
    std::string scene = scene_path(info);
    const std::vector<std::string> own = {"vectors/embeddings.sqlite", "vectors/embeddings.sqlite-wal",
                                          "vectors/embeddings.sqlite-journal", "debug/chat_2026-01-01/request.json"};
    for (const std::string& path : own) {
        // Each round saves again, so that the one file written after this pack is what the opening
        // has to judge.
        save_project_archive(info.project_id);
        fs::create_directories((wd / path).parent_path());
        write(wd / path, "written by the program: " + path);
        shift_mtime(wd / path, 5);
        open_project(file.string());
        // A single folder means that the directory was not taken for newer and nothing was kept
        // aside.
        EXPECT_EQ(project_folders(), (std::set<std::string>{info.project_id})) << path;
        // The index written since the pack belongs to the same text: it stays.
        if (path.starts_with("vectors/")) EXPECT_EQ(read(wd / path), "written by the program: " + path);
    }

    // The store as SQLite writes it, still open: its database, write-ahead log and shared memory.
    save_project_archive(info.project_id);
    {
        fs::path store_file = wd / "vectors/embeddings.sqlite";
        // The loop left plain text under this name, which SQLite would refuse to open as a
        // database.
        fs::remove(store_file);
        SQLite::Database store(store_file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        store.exec("PRAGMA journal_mode=WAL; CREATE TABLE chunks(x); INSERT INTO chunks VALUES ('indexed after the pack')");
        // All three files are moved past the pack, so each has to be recognised as the program's
        // own.
        for (const char* suffix : {"", "-wal", "-shm"}) shift_mtime(fs::path(store_file.native() + suffix), 5);
        // The connection is still open here, so the inserted row sits in the log and not yet in
        // the main file. Carrying over the main file alone would lose it.
        open_project(file.string());
    }
    EXPECT_EQ(project_folders(), (std::set<std::string>{info.project_id}));
    EXPECT_EQ(one_text(wd / "vectors/embeddings.sqlite", "SELECT x FROM chunks"), "indexed after the pack");

    // A real edit beside a newer index is still kept aside, the index with it.
    save_project_archive(info.project_id);
    write(wd / "vectors/embeddings.sqlite", "index of the new text");
    write(wd / scene, "<p>typed behind the program's back</p>");
    // The scene is what makes the directory newer; the index beside it would not do so by itself.
    shift_mtime(wd / scene, 5);
    open_project(file.string());
    std::set<std::string> folders = project_folders();
    ASSERT_EQ(folders.size(), 2u);
    // Removing the project's own id leaves the kept folder as the one name in the set.
    folders.erase(info.project_id);
    fs::path kept = projects() / *folders.begin();
    EXPECT_EQ(read(kept / scene), "<p>typed behind the program's back</p>");
    EXPECT_EQ(read(kept / "vectors/embeddings.sqlite"), "index of the new text");
    // The directory in use has the packed scene again, and the edit lives on in the kept folder.
    EXPECT_EQ(read(wd / scene), "");
}

TEST_F(ProjectLifecycle, AWriteRightAfterASaveCountsAsNewerAndTheListenerIsToldWhereItWasKept) {
    std::vector<std::pair<std::string, fs::path>> told;
    set_kept_aside_listener([&](const std::string& id, const fs::path& kept) { told.emplace_back(id, kept); });
    // Clears the listener on every way out of the test, including a failed ASSERT. It is declared
    // after the list the listener writes to, so it is destroyed first and no later call can reach
    // a dead list.
    struct Unset {
        ~Unset() { set_kept_aside_listener({}); }
    } unset;
    ProjectInfo info = create_project("Quick");
    fs::path file = root / "quick.pagora";
    save_project_as(info.project_id, file.string());
    fs::path wd = info.working_directory;
    std::string scene = scene_path(info);
    // Within the clock tick that stamped the sync marker, if the save returned inside it.
    for (int round = 0; round < 3; ++round) {
        // No time is shifted in this test. The write may carry the same time stamp as the marker,
        // so a tie has to count as newer; several rounds make such a tie more likely.
        save_project_archive(info.project_id);
        write(wd / scene, "<p>round " + std::to_string(round) + "</p>");
        open_project(file.string());
        // Exactly one call per opening. This has to be an ASSERT, as the lines below read the last
        // element.
        ASSERT_EQ(told.size(), static_cast<std::size_t>(round + 1)) << "round " << round;
        EXPECT_EQ(told.back().first, info.project_id);
        EXPECT_EQ(read(told.back().second / scene), "<p>round " + std::to_string(round) + "</p>");
        EXPECT_TRUE(told.back().second.filename().string().starts_with("_kept-" + info.project_id + "-"));
    }
}

TEST_F(ProjectLifecycle, ReopeningAfterASessionRestoreKeepsNothingAside) {
    ProjectInfo info = create_project("Restored");
    fs::path file = root / "r.pagora";
    save_project_as(info.project_id, file.string());
    open_project(file.string());
    mark_project_open(info.project_id);  // backups and repository housekeeping only
    open_project(file.string());
    // Neither the first opening nor the session restore may leave files behind that look like the
    // user's changes.
    EXPECT_EQ(project_folders(), (std::set<std::string>{info.project_id}));
}

TEST_F(ProjectLifecycle, OpeningRefusals) {
    try {
        open_project("/nope.pagora");
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.to_json().dump(), R"({"type":"not_found","message":"Project not found at path: /nope.pagora"})");
    }

    ProjectInfo info = create_project("Refusals");
    fs::path wd = info.working_directory;
    // A file the archives below may not replace: it shows whether a refused opening has touched
    // the directory in use.
    write(wd / "marker.txt", "still here");
    fs::path file = root / "p.pagora";
    pack_project_archive(wd, file);

    // Packs a copy of the project with another manifest in it, leaving the working directory as it
    // is. The copy is rebuilt for each call, so an earlier manifest leaves no trace.
    auto pack_with_manifest = [&](const std::string& manifest) {
        fs::path copy = root / "copy";
        fs::remove_all(copy);
        fs::copy(wd, copy, fs::copy_options::recursive);
        write(copy / "workspace.json", manifest);
        fs::path out = root / "edited.pagora";
        pack_project_archive(copy, out);
        return out;
    };
    std::string manifest = read(wd / "workspace.json");
    std::string newer = manifest;
    // The replaced text is 19 characters long, quotes included. It must match the manifest's
    // spacing exactly, or replace throws because nothing was found.
    newer.replace(newer.find("\"schema_version\": 7"), 19, "\"schema_version\": 8");
    try {
        open_project(pack_with_manifest(newer).string());
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "Schema version 8 is newer than app version 7");
    }
    // The refusal comes after unpacking, so the temporary folder has to be cleared on the error
    // path too.
    EXPECT_FALSE(fs::exists(projects() / "_temp_unpack"));
    EXPECT_EQ(read(wd / "marker.txt"), "still here");

    std::string escaping = manifest;
    // An id becomes a folder name under the projects folder. "../x" would lead out of it to "x" in
    // the data folder, which is checked below.
    escaping.replace(escaping.find(info.project_id), info.project_id.size(), "../x");
    try {
        open_project(pack_with_manifest(escaping).string());
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::invalid);
    }
    EXPECT_FALSE(fs::exists(projects() / "_temp_unpack"));
    EXPECT_FALSE(fs::exists(data() / "x"));
    EXPECT_EQ(project_folders(), (std::set<std::string>{info.project_id}));
}

TEST_F(ProjectLifecycle, SaveAsToAnotherFileCopiesTheProject) {
    ProjectInfo info = create_project("Original");
    fs::path first = root / "first.pagora";
    save_project_as(info.project_id, first.string());
    // The path differs from the first in letter case alone and still counts as another file, as it
    // does on a case-sensitive file system.
    fs::path second = root / "FIRST.pagora";
    ProjectInfo copy = save_project_as(info.project_id, second.string());
    EXPECT_NE(copy.project_id, info.project_id);
    EXPECT_EQ(copy.name, "Original");
    EXPECT_EQ(copy.pagora_file_path, second.string());
    // The copy's manifest needs the new id as well, since opening the file later finds the working
    // directory by it.
    EXPECT_EQ(read_workspace_manifest(fs::path(copy.working_directory) / "workspace.json").project_id, copy.project_id);
    RecentProject old_entry = entry_of(info.project_id);
    EXPECT_EQ(old_entry.pagora_file_path, first.string());
    // The copy takes the place of the original as the open project, so a restored session brings
    // back one of them and not both.
    EXPECT_FALSE(old_entry.was_open_on_quit);
    RecentProject new_entry = entry_of(copy.project_id);
    EXPECT_EQ(new_entry.pagora_file_path, second.string());
    EXPECT_TRUE(new_entry.was_open_on_quit);
    EXPECT_EQ(one_text(fs::path(copy.working_directory) / "database.sqlite", "SELECT name FROM books"), "Book 1");

    // An exported backup does not bind the project to its file.
    export_backup(info.project_id, (root / "export.pagora").string());
    EXPECT_TRUE(fs::exists(root / "export.pagora"));
    EXPECT_EQ(entry_of(info.project_id).pagora_file_path, first.string());
}

TEST_F(ProjectLifecycle, SaveAsWithoutARecentEntrySavesInPlace) {
    ProjectInfo info = create_project("Unlisted");
    // Without an entry in the list there is no file the project is known to be bound to, so this
    // save is not treated as a copy.
    remove_recent_project(info.project_id);
    std::string state_before = read(app_state_path());
    fs::path file = root / "u.pagora";
    ProjectInfo saved = save_project_as(info.project_id, file.string());
    EXPECT_EQ(saved.project_id, info.project_id);
    EXPECT_EQ(saved.pagora_file_path, file.string());
    EXPECT_TRUE(fs::exists(file));
    // Saving does not put the project back on the list, nor rewrite the state in any other way.
    EXPECT_EQ(read(app_state_path()), state_before);
}

TEST_F(ProjectLifecycle, ANewerFileThatIsNoLongerAnArchiveFailsTheReimport) {
    ProjectInfo info = create_project("Broken");
    fs::path file = root / "b.pagora";
    save_project_as(info.project_id, file.string());
    write(file, "no longer a zip");
    // Three seconds is past the tolerance for file times, so the session restore tries to import
    // the file again.
    shift_mtime(file, 3);
    try {
        mark_project_open(info.project_id);
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::zip);
    }
    // The broken archive must fail before the working directory is given up, as that is now the
    // good copy.
    EXPECT_TRUE(fs::exists(fs::path(info.working_directory) / "workspace.json"));
}

TEST_F(ProjectLifecycle, RenameAndDelete) {
    ProjectInfo info = create_project("Old");
    // The quotes check that the name survives being written to JSON and read back, both in the
    // manifest and in the app state.
    rename_project(info.project_id, "New \"name\"");
    EXPECT_EQ(read_workspace_manifest(fs::path(info.working_directory) / "workspace.json").name, "New \"name\"");
    EXPECT_EQ(entry_of(info.project_id).name, "New \"name\"");

    write(data() / "keep.txt", "x");
    std::string state_before = read(app_state_path());
    // Joined to the projects folder, the dots would lead to the folders above it and the empty id
    // to the projects folder itself. Deleting there would take everything, so anything that is not
    // an id is refused beforehand.
    for (const char* bad : {"../..", "..", "", "not-a-uuid"}) {
        try {
            delete_project(bad);
            ADD_FAILURE() << bad;
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::invalid) << bad;
        }
    }
    EXPECT_TRUE(fs::exists(data() / "keep.txt"));
    EXPECT_TRUE(fs::exists(info.working_directory));
    EXPECT_EQ(read(app_state_path()), state_before);

    fs::path file = root / "d.pagora";
    save_project_as(info.project_id, file.string());
    delete_project(info.project_id);
    // Deleting a project that is already gone passes without an error.
    delete_project(info.project_id);
    EXPECT_FALSE(fs::exists(info.working_directory));
    EXPECT_TRUE(load_app_state().recent_projects.empty());
    // Deletion covers the working directory and the list entry; the saved file stays with the
    // user.
    EXPECT_TRUE(fs::exists(file));

    try {
        rename_project(info.project_id, "x");
        ADD_FAILURE();
    } catch (const AppError& error) {
        // The message has the id where a path would stand, because the project was looked up by
        // id.
        EXPECT_EQ(error.message(), "Project not found at path: " + info.project_id);
    }
    try {
        close_project(info.project_id);
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::not_found);
    }
}

// Another process of ours (the program and `pagora call` side by side) holds the app-data lock while it
// cleans up or renames; commands that make a folder or rewrite a manifest must wait for it first.
TEST_F(ProjectLifecycle, FolderAndManifestWritersWaitForTheAppDataLock) {
    ProjectInfo info = create_project("Held");
    fs::path manifest = fs::path(info.working_directory) / "workspace.json";
    fs::path exported = root / "copy.pagora";
    // One command to run on the worker thread, with a test that tells whether its effect can be
    // seen on disk.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<bool()> touched;
    };
    std::string manifest_before = read(manifest);
    std::set<std::string> folders_before = project_folders();
    std::vector<Case> cases = {
        {"create_project", [] { create_project("Second"); }, [&] { return project_folders() != folders_before; }},
        {"export_backup", [&] { export_backup(info.project_id, exported.string()); },
         [&] { return fs::exists(exported) || read(manifest) != manifest_before; }},
    };
    for (Case& item : cases) {
        std::atomic<bool> done{false};
        // Declared outside the block, so that the thread outlives the lock and can be joined once
        // it is released.
        std::thread worker;
        {
            AppDataLock held;
            worker = std::thread([&] {
                item.run();
                done = true;
            });
            // Gives the worker time to reach the lock. A command that does not wait for it would
            // normally be finished by then.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // EXPECT and not ASSERT: leaving the test early would destroy a thread not yet joined,
            // which ends the whole program.
            EXPECT_FALSE(done.load()) << item.name;
            EXPECT_FALSE(item.touched()) << item.name;
        }
        // Joined after the block has released the lock; joining inside it would wait forever on a
        // worker that is waiting for the lock.
        worker.join();
        EXPECT_TRUE(item.touched()) << item.name;
    }
}

TEST_F(ProjectLifecycle, SyncConflictAndReimport) {
    ProjectInfo info = create_project("Synced");
    // A project without a file has nothing to be in conflict with, while reloading it is an error.
    EXPECT_FALSE(check_sync_conflict(info.project_id));
    try {
        reload_from_archive(info.project_id);
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "Project not found at path: " + info.project_id);
    }
    fs::path file = root / "s.pagora";
    save_project_as(info.project_id, file.string());
    fs::path wd = info.working_directory;
    EXPECT_FALSE(check_sync_conflict(info.project_id));

    // Another machine saves the file: one second later is within the tolerance, three is not.
    shift_mtime(file, 1);
    EXPECT_FALSE(check_sync_conflict(info.project_id));
    mark_project_open(info.project_id);
    // The shifts add up: 1 + 2 = 3 seconds past the save, which is outside the tolerance.
    shift_mtime(file, 2);
    EXPECT_TRUE(check_sync_conflict(info.project_id));
    write(wd / "manuscripts/local-only.md", "gone after the re-import");
    // Set back an hour, so the file does not count as an unsaved change. Its disappearance then
    // proves that the directory was rebuilt from the archive.
    shift_mtime(wd / "manuscripts/local-only.md", -3600);
    shift_mtime(wd / "manuscripts", -3600);
    mark_project_open(info.project_id);
    EXPECT_FALSE(fs::exists(wd / "manuscripts/local-only.md"));
    // The import has renewed the sync marker, so the same file no longer counts as newer.
    EXPECT_FALSE(check_sync_conflict(info.project_id));
    EXPECT_TRUE(entry_of(info.project_id).was_open_on_quit);

    ProjectInfo reloaded = reload_from_archive(info.project_id);
    EXPECT_EQ(reloaded.project_id, info.project_id);
    EXPECT_EQ(reloaded.pagora_file_path, file.string());

    fs::remove(file);
    // A missing file is no conflict: there is nothing newer to import.
    EXPECT_FALSE(check_sync_conflict(info.project_id));
}

TEST_F(ProjectLifecycle, ACorruptDatabaseIsRecoveredOrStaysRefused) {
    ProjectInfo info = create_project("Fragile");
    fs::path file = root / "f.pagora";
    save_project_as(info.project_id, file.string());
    open_project(file.string());  // takes a session backup
    fs::path wd = info.working_directory;
    fs::path db = wd / "database.sqlite";

    // The directory now holds a file without a SQLite header, beside the sound backup from the
    // opening above.
    write(db, std::string(8192, 'x'));
    mark_project_open(info.project_id);
    EXPECT_EQ(one_text(db, "SELECT name FROM books"), "Book 1");
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(wd)) {
        // The damaged file is set aside under a new name instead of being overwritten by the
        // backup.
        kept = kept || entry.path().filename().string().starts_with("database-corrupt-");
    }
    EXPECT_TRUE(kept);

    // Without backups there is nothing left to recover from, so the same damage now has to end in
    // a refusal.
    fs::remove_all(wd / "backups");
    write(db, std::string(8192, 'x'));
    // The first attempt moves the damaged file away, so the second one meets a missing database
    // and must give the same answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            mark_project_open(info.project_id);
            ADD_FAILURE() << attempt;
        } catch (const AppError& error) {
            EXPECT_EQ(error.to_json().dump(),
                      R"({"type":"database_corrupt","message":"Database corrupt: No valid backup found for recovery. The corrupt database has been preserved."})");
        }
        EXPECT_FALSE(fs::exists(db));
    }
    // Other commands refuse it too, rather than start an empty database in its place.
    EXPECT_THROW(
        {
            try {
                open_project_database(info.project_id);
            } catch (const AppError& error) {
                // Checks the kind and throws again, since the macro around it can check the type
                // of the exception but not its contents.
                EXPECT_EQ(error.kind(), AppError::Kind::database_corrupt);
                throw;
            }
        },
        AppError);
    // SQLite creates a missing database when it is opened for writing, so the refusal has to come
    // before that.
    EXPECT_FALSE(fs::exists(db));
}

}  // namespace
}  // namespace pagora
