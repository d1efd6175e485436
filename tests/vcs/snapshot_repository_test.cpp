/*
 * Tests the snapshot functions on real repositories in a scratch folder: the first commit, full
 * snapshots, commits of a single file, and reading a file back from a commit. Results are checked
 * through the module's own answers, through libgit2 and, where it is installed, through the git
 * command, which serves as an independent judge of what a snapshot should hold. Most tests start
 * with init_repository; those about a repository without commits call libgit2 directly, because
 * init_repository already makes one.
 */
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>

#include "base/app_error.h"
#include "base/logging.h"
#include "vcs/project_lock.h"
#include "support/index_stat_data.h"
#include "vcs_fixture.h"

namespace pagora::vcs::testing {
namespace {

using pagora::testing::index_matches_file;

// Full ids only: forty lowercase hex digits, as an abbreviated id would not be accepted by
// read_file_at_commit.
bool is_commit_id(const std::string& text) { return std::regex_match(text, std::regex("[0-9a-f]{40}")); }

/// Runs `body` and answers the AppError it throws (failing the test when it throws none).
template <class Body>
AppError failure_of(Body body) {
    // Only AppError is caught; another exception leaves this function and fails the test through
    // GoogleTest.
    try {
        body();
    } catch (const AppError& error) {
        return error;
    }
    ADD_FAILURE() << "no AppError";
    // ADD_FAILURE does not stop the test, so a placeholder error lets the caller's checks run on.
    return AppError::invalid("");
}

using SnapshotRepository = WorkingDirTest;

TEST_F(SnapshotRepository, NewRepositoryHoldsTheTrackedFilesInItsFirstCommit) {
    init_repository(dir);
    EXPECT_EQ(read_text(dir / ".gitignore"), gitignore_text);
    // Pins the exact length, so a change to the ignore text has to be made here as well.
    EXPECT_EQ(gitignore_text.size(), 134u);
    EXPECT_EQ(log_messages(), std::vector<std::string>{"Initial project"});
    EXPECT_EQ(head_paths(), (std::set<std::string>{".gitignore", "manuscripts/a.md", "manuscripts/b.md", "workspace.json"}));
    EXPECT_EQ(read_text(dir / ".git" / reset_marker_name), "1");

    // Read through libgit2 itself, since the author, the committer and the bare flag are not among
    // the answers of the helpers used above.
    Repository repository = repo();
    git_oid id;
    check_git(git_reference_name_to_id(&id, repository.get(), "HEAD"));
    Commit commit = make_git<Commit>(git_commit_lookup, repository.get(), &id);
    EXPECT_STREQ(git_commit_author(commit.get())->name, "Pagora");
    EXPECT_STREQ(git_commit_committer(commit.get())->name, "Pagora");
    EXPECT_FALSE(git_repository_is_bare(repository.get()));
}

TEST_F(SnapshotRepository, CommitAllAnswersNoChangesUntilSomethingChanges) {
    init_repository(dir);
    // The first commit already holds the files as they are, so a snapshot straight after it finds
    // nothing.
    EXPECT_EQ(commit_all(dir, "one"), no_changes);
    write_text(dir / "database.sqlite", "changed but ignored");
    write_text(dir / "assets/covers/c.png", "changed but untracked");
    EXPECT_EQ(commit_all(dir, "two"), no_changes);
    // Neither an ignored file nor one outside the tracked paths causes a commit; the log still has
    // only the initial one.
    EXPECT_EQ(log_messages().size(), 1u);

    write_text(dir / "manuscripts" / "a.md", "<p>Alpha, revised</p>");
    std::string id = commit_all(dir, "Manual save");
    EXPECT_TRUE(is_commit_id(id)) << id;
    EXPECT_EQ(commit_all(dir, "again"), no_changes);

    // A new scene enters the next snapshot, a deleted one leaves it.
    fs::remove(dir / "manuscripts" / "b.md");
    write_text(dir / "manuscripts" / "c.md", "<p>Gamma</p>");
    EXPECT_TRUE(is_commit_id(commit_all(dir, "Auto-snapshot")));
    // The removed b.md is gone from the tree and c.md is in it, so a full snapshot records
    // deletions as well as additions.
    EXPECT_EQ(head_paths(), (std::set<std::string>{".gitignore", "manuscripts/a.md", "manuscripts/c.md", "workspace.json"}));
    EXPECT_EQ(log_messages(), (std::vector<std::string>{"Auto-snapshot", "Manual save", "Initial project"}));
}

/// Runs a shell command in `folder` and answers its standard output.
std::string shell_output(const fs::path& folder, const std::string& command) {
    // The folder is put in single quotes, so its path must not contain one. The final 2>&1 belongs
    // to the last command of the line, whose error text then shows up in the answer.
    std::string line = "cd '" + folder.string() + "' && " + command + " 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) ::pclose(pipe);
    return out;
}

// Each snapshot must hold what `git add -A` of the tracked paths would: git itself, reading the same
// folder, finds nothing left to stage and the same blob for every file.
TEST_F(SnapshotRepository, ASnapshotHoldsWhatGitItselfWouldStage) {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
    init_repository(dir);
    // Takes a snapshot and then asks git two questions about it; it runs after every step, so the
    // label tells which change failed.
    const auto settle = [&](const std::string& label) {
        commit_all(dir, label);
        // Git prints a line for each staged, changed or untracked path, so nothing may come out.
        // Temporary files are filtered first: git would list them as untracked, while a snapshot
        // leaves them out on purpose.
        EXPECT_EQ(shell_output(dir, "git status --porcelain --untracked-files=all -- manuscripts workspace.json "
                                    ".gitignore | grep -v '\\.tmp-' || true"),
                  "")
            << label;
        // Compares mode, blob and path of the index with those of HEAD. The two commands print
        // different columns, so awk turns "100644 blob ID path" into "100644 ID 0 path", where 0
        // is the stage of an entry without conflict.
        EXPECT_EQ(shell_output(dir, "git ls-files -s -- manuscripts workspace.json .gitignore"),
                  shell_output(dir, "git ls-tree -r HEAD -- manuscripts workspace.json .gitignore | "
                                    "awk '{print $1\" \"$3\" 0\\t\"$4}'"))
            << label;
    };
    // The steps build on each other and must keep their order: the second needs the first one's
    // text, and the removals need the nested folder made before them.
    const struct {
        const char* label;
        std::function<void()> change;
    } steps[] = {
        {"an edit", [&] { write_text(dir / "manuscripts/a.md", "<p>Alpha, revised</p>"); }},
        {"a same-size edit with the old modification time",
         [&] {
             // "revised" and "REVISED" have the same length, and the old modification time is put
             // back, so comparing size and modification time alone would miss this edit.
             fs::file_time_type before = fs::last_write_time(dir / "manuscripts/a.md");
             write_text(dir / "manuscripts/a.md", "<p>Alpha, REVISED</p>");
             fs::last_write_time(dir / "manuscripts/a.md", before);
         }},
        {"a nested scene and an executable one",
         [&] {
             write_text(dir / "manuscripts/part/c.md", "<p>Gamma</p>");
             write_text(dir / "manuscripts/d.md", "<p>Delta</p>");
             // The owner's execute bit changes the mode git records from 100644 to 100755, which
             // the listing in settle compares.
             fs::permissions(dir / "manuscripts/d.md", fs::perms::owner_exec, fs::perm_options::add);
         }},
        {"ignored and temporary files",
         [&] {
             // Both files lie inside the tracked manuscripts folder: the first must be kept out by
             // the ignore rules, the second by its temporary name.
             write_text(dir / "manuscripts/cache.db", "ignored");
             write_text(dir / "manuscripts/.e.md.tmp-123", "half written");
         }},
        {"removals", [&] { fs::remove(dir / "manuscripts/b.md"); fs::remove_all(dir / "manuscripts/part"); }},
        {"the workspace file", [&] { write_text(dir / "workspace.json", "{\"changed\": true}"); }},
    };
    for (const auto& step : steps) {
        step.change();
        settle(step.label);
    }
    // What remains after all the steps: b.md and the nested c.md were removed, and the ignored and
    // temporary files never entered.
    EXPECT_EQ(head_paths(), (std::set<std::string>{".gitignore", "manuscripts/a.md", "manuscripts/d.md", "workspace.json"}));
    EXPECT_EQ(read_file_at_commit(dir, "manuscripts/a.md", head_id()), "<p>Alpha, REVISED</p>");
    EXPECT_EQ(commit_all(dir, "nothing"), no_changes);
}

// Unpacking a project file writes every file anew with its old bytes. The next snapshot hashes those and
// renews their stat data (writing no blob), so later snapshots read only what changed since; a file edited
// to the same size is still caught.
TEST_F(SnapshotRepository, ASnapshotRenewsTheIndexOfFilesWrittenAnewWithTheirOldBytes) {
    init_repository(dir);
    const std::vector<std::string> unchanged = {"manuscripts/b.md", "workspace.json"};
    for (std::string path : {"manuscripts/a.md", "manuscripts/b.md", "workspace.json"}) {
        std::string text = read_text(dir / path);
        // Only a.md gets new text, and at the same 12 bytes as "<p>Alpha</p>", so its size does
        // not give the edit away.
        if (path == "manuscripts/a.md") text = "<p>ALPHA</p>";
        fs::file_time_type before = fs::last_write_time(dir / path);
        fs::remove(dir / path);
        write_text(dir / path, text);
        // Another time than the entry's, whatever the clock's resolution.
        fs::last_write_time(dir / path, before - std::chrono::seconds(10));
    }
    // Shows that the index entries really are out of date before the snapshot; otherwise the same
    // check after it would prove nothing.
    for (const std::string& path : unchanged) EXPECT_FALSE(index_matches_file(repo().get(), dir, path)) << path;

    EXPECT_TRUE(is_commit_id(commit_all(dir, "after opening")));
    EXPECT_EQ(read_file_at_commit(dir, "manuscripts/a.md", head_id()), "<p>ALPHA</p>");
    EXPECT_EQ(read_file_at_commit(dir, "manuscripts/b.md", head_id()), "<p>Beta</p>");
    // These files did not change in content, yet their entries match the disk again, so the
    // snapshot renewed the stat data and not just the edited file's entry.
    for (const std::string& path : unchanged) EXPECT_TRUE(index_matches_file(repo().get(), dir, path)) << path;
    EXPECT_TRUE(index_matches_file(repo().get(), dir, "manuscripts/a.md"));
    EXPECT_EQ(commit_all(dir, "nothing"), no_changes);
}

TEST_F(SnapshotRepository, CommitAllWithoutAnyCommitAlwaysCommits) {
    fs::path empty = base / "empty";
    fs::create_directories(empty);
    git_repository* raw = nullptr;
    // libgit2 must be initialised before the direct call below; no helper has been called yet that
    // could have done it.
    ensure_libgit2();
    check_git(git_repository_init(&raw, empty.c_str(), 0));
    // Takes ownership of the raw handle and frees it at once, as commit_all is given only the
    // path.
    Repository(raw).reset();
    // The folder was created empty, yet a commit is made, because there is no earlier one to
    // equal. The second call has one to compare with and answers no_changes.
    EXPECT_TRUE(is_commit_id(commit_all(empty, "first")));
    EXPECT_EQ(commit_all(empty, "second"), no_changes);
}

TEST_F(SnapshotRepository, CommitFileStagesOnePath) {
    init_repository(dir);
    EXPECT_EQ(commit_file(dir, "manuscripts/a.md", "scene"), no_changes);
    write_text(dir / "manuscripts" / "a.md", "<p>Alpha 2</p>");
    write_text(dir / "manuscripts" / "b.md", "<p>Beta 2</p>");
    // A path with backslashes names the same file as one with forward slashes.
    EXPECT_TRUE(is_commit_id(commit_file(dir, "manuscripts\\a.md", "scene a")));
    // Only a.md was staged: b.md's change waits for the next full snapshot.
    EXPECT_EQ(read_file_at_commit(dir, "manuscripts/b.md", commit_all(dir, "all")), "<p>Beta 2</p>");

    // A file that is neither on disk nor in the repository is an error here, not a no_changes
    // answer.
    AppError missing = failure_of([&] { commit_file(dir, "manuscripts/gone.md", "x"); });
    EXPECT_EQ(missing.kind(), AppError::Kind::invalid);
    EXPECT_TRUE(missing.message().starts_with("Invalid project: Git error: ")) << missing.message();
}

TEST_F(SnapshotRepository, RelativePathsAreRefusedBeforeLibgit2SeesThem) {
    init_repository(dir);
    // One sample for each refused form: empty, absolute with either slash, leading to the parent
    // with either slash, a "." component, a drive letter, and bytes that are not UTF-8.
    for (const char* bad : {"", "/etc/passwd", "\\manuscripts\\a.md", "../a.md", "..\\a.md", "./manuscripts/a.md",
                            "C:/x.md", "manuscripts/\xff.md"}) {
        AppError commit = failure_of([&] { commit_file(dir, bad, "x"); });
        EXPECT_TRUE(commit.message().starts_with("Invalid project: Git error: path '")) << bad << ": " << commit.message();
        // The id has the right form, and the error must still be about the path, which is judged
        // before the commit is looked up.
        AppError read = failure_of([&] { read_file_at_commit(dir, bad, std::string(40, '0')); });
        EXPECT_TRUE(read.message().starts_with("Invalid project: Git error: path '")) << bad << ": " << read.message();
    }
    // Still just the initial commit, so none of the refused calls left one behind.
    EXPECT_EQ(log_messages().size(), 1u);
}

TEST_F(SnapshotRepository, CommitFileNeedsACommitToCompareWith) {
    git_repository* raw = nullptr;
    ensure_libgit2();
    check_git(git_repository_init(&raw, dir.c_str(), 0));
    Repository(raw).reset();
    // The file exists, but HEAD points to no commit yet. commit_all accepts that state, while
    // commit_file answers with an error.
    AppError unborn = failure_of([&] { commit_file(dir, "manuscripts/a.md", "x"); });
    EXPECT_TRUE(unborn.message().starts_with("Invalid project: Git error: ")) << unborn.message();
}

TEST_F(SnapshotRepository, ReadsAFileAsItWasInACommit) {
    init_repository(dir);
    std::string root = head_id();
    // The text has characters of more than one byte, so the read below also shows that they come
    // back unchanged.
    write_text(dir / "manuscripts" / "a.md", "<p>Ålpha – two</p>");
    write_text(dir / "manuscripts" / "new.md", "<p>New</p>");
    std::string second = commit_all(dir, "two");
    write_text(dir / "manuscripts" / "a.md", "<p>three</p>");
    commit_all(dir, "three");

    EXPECT_EQ(read_file_at_commit(dir, "manuscripts/a.md", second), "<p>Ålpha – two</p>");
    std::string upper = second;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values.
    // The read that follows shows that ids are accepted in upper case too.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(read_file_at_commit(dir, "manuscripts/a.md", upper), "<p>Ålpha – two</p>");
    EXPECT_EQ(read_file_at_commit(dir, "manuscripts/a.md", root), "<p>Alpha</p>");

    // new.md first appears in the second commit, so asking the first one for it gives not_found,
    // unlike the malformed ids below, which are invalid.
    AppError not_there = failure_of([&] { read_file_at_commit(dir, "manuscripts/new.md", root); });
    EXPECT_EQ(not_there.kind(), AppError::Kind::not_found);
    EXPECT_EQ(not_there.to_json().dump(),
              "{\"type\":\"not_found\",\"message\":\"Project not found at path: File 'manuscripts/new.md' not found in commit " +
                  root + "\"}");

    // Four malformed ids: an abbreviation of 7 digits, the full length with letters outside hex,
    // an empty one, and one of 41 digits. Short ids are not completed to a matching commit.
    for (std::string bad_id : {second.substr(0, 7), std::string("zz") + second.substr(2), std::string(), second + "0"}) {
        AppError error = failure_of([&] { read_file_at_commit(dir, "manuscripts/a.md", bad_id); });
        EXPECT_EQ(error.kind(), AppError::Kind::invalid) << bad_id;
        EXPECT_TRUE(error.message().starts_with("Invalid project: Git error: ")) << bad_id << ": " << error.message();
    }
}

TEST_F(SnapshotRepository, AFileThatIsNotUtf8IsReportedAsSuch) {
    // Written before init_repository so that the bytes go into the first commit. Committing
    // accepts them; only reading them back as text is refused.
    write_text(dir / "manuscripts" / "a.md", "ab\xff");
    init_repository(dir);
    AppError error = failure_of([&] { read_file_at_commit(dir, "manuscripts/a.md", head_id()); });
    // The index counts bytes from 0: "a" is 0, "b" is 1, and the byte 0xff, which can never occur
    // in UTF-8, is at 2.
    EXPECT_EQ(error.message(), "Invalid project: File is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 2");
}

}  // namespace
}  // namespace pagora::vcs::testing
