/*
 * Runs the version-history commands against a real repository and checks their JSON answers: which
 * snapshots a scene's history lists, what a restore writes and commits, which paths are refused,
 * and how a bad project fails. SetUp leaves a plain folder, so tests that need commits call
 * init_repository first. A file must change between snapshots, because a snapshot of an unchanged
 * folder makes no commit. Histories are compared newest first.
 */
#include <cstdlib>
#include <future>

#include "base/app_error.h"
#include "ipc/dispatcher.h"
#include "json/record.h"
#include "vcs/version_history_commands.h"
#include "vcs_fixture.h"
#include "vcs/version_history_commands_fixture.h"

namespace pagora::vcs::testing {
namespace {

TEST_F(VersionHistoryCommands, HistoryListsTheSnapshotsThatTouchedAScene) {
    init_repository(dir);
    // init_repository has already committed the files from SetUp, so a snapshot straight after it
    // finds nothing new.
    EXPECT_EQ(snapshot("no edit"), no_changes);
    json::Json first = history("manuscripts/a.md");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["message"], "Initial project");
    // The order of keys is checked as well as their names. Sorted keys would put "message" before
    // "oid", so the object has to keep the order in which it was written.
    std::vector<std::string> keys;
    for (const auto& item : first[0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"oid", "message", "timestamp"}));
    EXPECT_EQ(first[0]["oid"].get<std::string>().size(), 40u);
    EXPECT_GT(first[0]["timestamp"].get<std::int64_t>(), 1700000000);

    // Ten automatic snapshots, three of them changing a.md; b.md changes in the others.
    for (int round = 1; round <= 10; ++round) {
        bool scene_a = round == 2 || round == 5 || round == 9;
        write_text(dir / "manuscripts" / (scene_a ? "a.md" : "b.md"), "<p>round " + std::to_string(round) + "</p>");
        snapshot("Auto-snapshot: round " + std::to_string(round));
    }
    EXPECT_EQ(messages(history("manuscripts/a.md")),
              (std::vector<std::string>{"Auto-snapshot: round 9", "Auto-snapshot: round 5", "Auto-snapshot: round 2",
                                        "Initial project"}));
    EXPECT_EQ(messages(history("manuscripts/a.md", 2)),
              (std::vector<std::string>{"Auto-snapshot: round 9", "Auto-snapshot: round 5"}));
    // Zero is a real limit that gives an empty list; it does not mean "no limit".
    EXPECT_TRUE(history("manuscripts/a.md", 0).empty());
    // Repository paths use "/" only; a scene never committed still has the first commit.
    EXPECT_EQ(messages(history("manuscripts\\a.md")), std::vector<std::string>{"Initial project"});
    EXPECT_EQ(messages(history("manuscripts/never.md")), std::vector<std::string>{"Initial project"});

    // Removing the file counts as a change to the scene, so the snapshot that records the deletion
    // heads its history.
    fs::remove(dir / "manuscripts" / "a.md");
    snapshot("deleted a");
    EXPECT_EQ(messages(history("manuscripts/a.md", 1)), std::vector<std::string>{"deleted a"});
}

TEST_F(VersionHistoryCommands, NamedSnapshotsAreInTheHistoryOfEverySceneTheyHold) {
    init_repository(dir);
    // This message is a name someone chose, but c.md is not in the snapshot's tree, so the name
    // must not show up in c.md's history below.
    write_text(dir / "manuscripts" / "b.md", "<p>b 0</p>");
    snapshot("Before c existed");
    write_text(dir / "manuscripts" / "c.md", "<p>c as drafted</p>");
    snapshot("Auto-snapshot");
    // Each of these changes only b.md.
    const char* kept_out[] = {"Manual save", "Accepted AI suggestion", "Status changed to final", "Auto-snapshot: Chapter 2",
                              "Restored from snapshot 1234567", "Outline: two scenes added"};
    // None of these messages counts as a chosen name, so the snapshots stay out of c.md's history.
    // The earlier "Auto-snapshot" is listed only because it added c.md.
    int round = 0;
    for (const char* message : kept_out) {
        write_text(dir / "manuscripts" / "b.md", "<p>b " + std::to_string(++round) + "</p>");
        snapshot(message);
    }
    write_text(dir / "manuscripts" / "b.md", "<p>b, last</p>");
    // c.md is unchanged here, yet the snapshot belongs to its history because the message is a
    // chosen name and the tree holds the file.
    std::string named = snapshot("Before the storm");
    EXPECT_EQ(messages(history("manuscripts/c.md")),
              (std::vector<std::string>{"Before the storm", "Auto-snapshot", "Initial project"}));
    // A commit's tree holds unchanged files too, so c.md can be read at a snapshot that edited
    // only b.md.
    EXPECT_EQ(ok("get_file_at_commit", {{"projectId", project_id}, {"filePath", "manuscripts/c.md"}, {"oid", named}}),
              "<p>c as drafted</p>");

    // Once the scene's file is gone, later names are not part of its history.
    fs::remove(dir / "manuscripts" / "c.md");
    snapshot("Auto-snapshot: c removed");
    write_text(dir / "manuscripts" / "b.md", "<p>b, after</p>");
    snapshot("After the storm");
    EXPECT_EQ(messages(history("manuscripts/c.md", 2)),
              (std::vector<std::string>{"Auto-snapshot: c removed", "Before the storm"}));
}

TEST_F(VersionHistoryCommands, HistoryStopsAtItsDefaultLength) {
    init_repository(dir);
    // With the initial commit this makes 53 entries for a.md. The default limit of 50 keeps rounds
    // 52 down to 3.
    for (int round = 1; round <= 52; ++round) {
        write_text(dir / "manuscripts" / "a.md", std::to_string(round));
        snapshot("round " + std::to_string(round));
    }
    json::Json entries = history("manuscripts/a.md");
    ASSERT_EQ(entries.size(), 50u);
    EXPECT_EQ(entries[0]["message"], "round 52");
    // An explicit null for maxCount has the same effect as leaving the key out, which is what
    // history does by default.
    EXPECT_EQ(ok("get_scene_history", {{"projectId", project_id}, {"scenePath", "manuscripts/a.md"}, {"maxCount", nullptr}}).size(),
              50u);
}

TEST_F(VersionHistoryCommands, RestoreBringsBackAnOldVersionAsANewSnapshot) {
    init_repository(dir);
    write_text(dir / "manuscripts" / "a.md", "<p>first draft</p>");
    std::string first = snapshot("draft one");
    write_text(dir / "manuscripts" / "a.md", "<p>second draft</p>");
    std::string second = snapshot("draft two");
    // The three entries are draft two, draft one and the initial commit.
    EXPECT_EQ(history("manuscripts/a.md").size(), 3u);

    json::Json restored = ok("restore_file_from_commit", {{"projectId", project_id}, {"filePath", "manuscripts/a.md"}, {"oid", first}});
    // A restore that changes something answers with the id of the commit it makes; the same id
    // then heads the scene's history.
    EXPECT_EQ(restored.get<std::string>().size(), 40u);
    EXPECT_EQ(read_text(dir / "manuscripts" / "a.md"), "<p>first draft</p>");
    json::Json entries = history("manuscripts/a.md");
    EXPECT_EQ(entries[0]["message"], "Restored from snapshot " + first.substr(0, 7));
    EXPECT_EQ(entries[0]["oid"], restored);
    // The restore added a commit and rewrote none, so the draft it replaced can still be read by
    // its id.
    EXPECT_EQ(ok("get_file_at_commit", {{"projectId", project_id}, {"filePath", "manuscripts/a.md"}, {"oid", second}}),
              "<p>second draft</p>");

    // Restoring what HEAD already holds rewrites the file and commits nothing.
    EXPECT_EQ(ok("restore_file_from_commit", {{"projectId", project_id}, {"filePath", "manuscripts/a.md"}, {"oid", restored}}),
              no_changes);

    // A scene whose file is gone comes back with its folder.
    fs::remove_all(dir / "manuscripts");
    // HEAD holds the first draft at this point, so bringing back the second is a change and yields
    // a new commit.
    EXPECT_NE(ok("restore_file_from_commit", {{"projectId", project_id}, {"filePath", "manuscripts/a.md"}, {"oid", second}}),
              no_changes);
    EXPECT_EQ(read_text(dir / "manuscripts" / "a.md"), "<p>second draft</p>");
}

TEST_F(VersionHistoryCommands, ASceneAddedLaterIsNotFoundInAnOlderSnapshot) {
    init_repository(dir);
    std::string initial = history("manuscripts/a.md")[0]["oid"];
    write_text(dir / "manuscripts" / "late.md", "<p>late</p>");
    snapshot("late scene");
    // Reading and restoring must fail with the same error. The whole serialized text is compared,
    // so the order of its keys matters too.
    for (const char* command : {"get_file_at_commit", "restore_file_from_commit"}) {
        Answer answer = call(command, {{"projectId", project_id}, {"filePath", "manuscripts/late.md"}, {"oid", initial}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value.dump(), "{\"type\":\"not_found\",\"message\":\"Project not found at path: File "
                                       "'manuscripts/late.md' not found in commit " + initial + "\"}");
    }
    // The failed restore must leave the current file as it was.
    EXPECT_EQ(read_text(dir / "manuscripts" / "late.md"), "<p>late</p>");
}

TEST_F(VersionHistoryCommands, PathsOutsideTheManuscriptsFolderAreRefused) {
    init_repository(dir);
    // The commit id is a valid one, so a refusal below can only come from the path.
    std::string head = head_id();
    write_text(dir / "outside.md", "keep");
    // The cases cover files outside the folder, the folder itself, empty and dot components, "..",
    // backslashes, an absolute path, an empty path and a different letter case.
    for (const char* path : {"workspace.json", ".gitignore", "manuscripts", "manuscripts/", "manuscripts//a.md",
                             "manuscripts/./a.md", "manuscripts/../workspace.json", "manuscripts\\..\\outside.md",
                             "/etc/passwd", "../outside.md", "", "Manuscripts/a.md"}) {
        Answer restore = call("restore_file_from_commit", {{"projectId", project_id}, {"filePath", path}, {"oid", head}});
        EXPECT_FALSE(restore.ok) << path;
        EXPECT_EQ(restore.value["type"], "invalid") << path;
        Answer commit = call("commit_scene", {{"projectId", project_id}, {"scenePath", path}, {"message", "x"}});
        EXPECT_EQ(commit.value["type"], "invalid") << path;
        // Reading reports the same paths as not_found, while the two commands that would write
        // report them as invalid.
        Answer read = call("get_file_at_commit", {{"projectId", project_id}, {"filePath", path}, {"oid", head}});
        EXPECT_EQ(read.value["type"], "not_found") << path;
    }
    EXPECT_EQ(read_text(dir / "outside.md"), "keep");
    // Still only the initial commit: none of the refused calls added one for this scene.
    EXPECT_EQ(history("manuscripts/a.md").size(), 1u);
    EXPECT_TRUE(is_manuscript_path("manuscripts/a.md"));
    // A backslash alone is no reason to refuse a path, although the backslash path with ".." in
    // the list above is refused.
    EXPECT_TRUE(is_manuscript_path("manuscripts\\a.md"));
}

TEST_F(VersionHistoryCommands, CommitSceneAnswersNoChangesForAnUnchangedFile) {
    init_repository(dir);
    json::Json args = {{"projectId", project_id}, {"scenePath", "manuscripts/a.md"}, {"message", "scene"}};
    write_text(dir / "manuscripts" / "a.md", "<p>edited</p>");
    EXPECT_EQ(ok("commit_scene", args).get<std::string>().size(), 40u);
    // The first call committed the edit, so the same call again finds the file equal to HEAD and
    // answers no_changes instead of an id.
    EXPECT_EQ(ok("commit_scene", args), no_changes);
}

TEST_F(VersionHistoryCommands, SizeAndCleanUp) {
    init_repository(dir);
    std::uint64_t size = ok("get_git_repo_size", {{"projectId", project_id}}).get<std::uint64_t>();
    EXPECT_EQ(size, dir_size_recursive(dir / ".git"));
    EXPECT_GT(size, 0u);

    // A lock file met outside an opening may belong to a running commit: clean-up leaves it.
    write_text(dir / ".git" / "index.lock", "");
    EXPECT_TRUE(ok("cleanup_git_repo", {{"projectId", project_id}}).is_null());
    EXPECT_TRUE(fs::exists(dir / ".git" / "index.lock"));

    // Without a repository the size is 0 and the command still succeeds, unlike the commands in
    // the next test.
    fs::remove_all(dir / ".git");
    EXPECT_EQ(ok("get_git_repo_size", {{"projectId", project_id}}), 0);
}

TEST_F(VersionHistoryCommands, ProjectsWithoutARepositoryOrAValidIdFail) {
    // init_repository is not called here, so the folder has no repository. The 40-character ids
    // are well formed, which leaves opening the repository as the step that fails.
    const std::vector<std::pair<std::string, json::Json>> calls = {
        {"commit_all_changes", {{"message", "x"}}},
        {"commit_scene", {{"scenePath", "manuscripts/a.md"}, {"message", "x"}}},
        {"get_scene_history", {{"scenePath", "manuscripts/a.md"}}},
        {"get_file_at_commit", {{"filePath", "manuscripts/a.md"}, {"oid", std::string(40, 'a')}}},
        {"restore_file_from_commit", {{"filePath", "manuscripts/a.md"}, {"oid", std::string(40, 'a')}}},
    };
    for (const auto& [name, extra] : calls) {
        json::Json args = extra;
        args["projectId"] = project_id;
        Answer answer = call(name, args);
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_TRUE(answer.value["message"].get<std::string>().starts_with("Invalid project: Failed to open git repo: "))
            << name << ": " << answer.value.dump();
        // This id would climb out of the projects folder and back into it. It is refused as
        // invalid for its form, with a different error from the one above.
        args["projectId"] = "../" + project_id;
        answer = call(name, args);
        EXPECT_EQ(answer.value["type"], "invalid") << name;
    }
    // The failed restore calls have not touched the scene's file.
    EXPECT_EQ(read_text(dir / "manuscripts" / "a.md"), "<p>Alpha</p>");
}

}  // namespace
}  // namespace pagora::vcs::testing
