/*
 * Checks the state purge_repository_v012 leaves a working directory in: a missing repository is
 * made, a readable and marked one keeps its history, an unreadable one is set aside, and an
 * unmarked one is started again. Stale git lock files go only while no other process holds the
 * project, so that test forks real processes to play the other side. A last test covers the
 * measuring of a folder's size.
 */
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/app_error.h"
#include "vcs/project_lock.h"
#include "vcs_fixture.h"

namespace pagora::vcs::testing {
namespace {

/// Another process that holds the project (a shared lock on its lock file) until released.
class OtherProcessHolding {
public:
    explicit OtherProcessHolding(const fs::path& working_dir) {
        // The child reports through the first pipe that it has passed its flock call, and waits on
        // the second for its release. Each side closes the ends it does not use; if the child kept
        // its copy of the release pipe's write end, its read would never see the end of the pipe.
        int ready[2], release[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        child_ = fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            int descriptor = ::open((working_dir / project_lock_file_name).c_str(), O_RDWR | O_CREAT, 0644);
            ::flock(descriptor, LOCK_SH);
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
            // Leaves without running destructors or exit handlers, which belong to the test
            // process this child was copied from. Its exit also closes the descriptor and so drops
            // the lock.
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char byte;
        // Blocks until the child's byte arrives, so the constructor does not return before the
        // child has made its flock call.
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        release_ = release[1];
    }
    // Closing the write end ends the child's read. This has to come before waitpid, or both
    // processes would wait for each other; after the wait the child's lock is gone.
    ~OtherProcessHolding() {
        ::close(release_);
        int status = 0;
        waitpid(child_, &status, 0);
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
};

// Directory order is unspecified, so callers may rely on the number of copies, or on the first one
// only when there is just one.
std::vector<fs::path> kept_copies(const fs::path& dir) {
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(".git-corrupt-")) kept.push_back(entry.path());
    }
    return kept;
}

using RepositoryOpening = WorkingDirTest;

TEST_F(RepositoryOpening, MakesAMissingRepository) {
    purge_repository_v012(dir);
    EXPECT_EQ(log_messages(), std::vector<std::string>{"Initial project"});
    EXPECT_TRUE(fs::exists(dir / ".git" / reset_marker_name));
}

TEST_F(RepositoryOpening, KeepsHistoryAndRewritesTheIgnoreFile) {
    init_repository(dir);
    write_text(dir / "manuscripts" / "a.md", "<p>two</p>");
    commit_all(dir, "two");
    // The edit is made after the last commit. The text is restored, yet the log still shows two
    // commits, newest first, so the rewrite makes none of its own.
    write_text(dir / ".gitignore", "edited\n");
    purge_repository_v012(dir);
    EXPECT_EQ(read_text(dir / ".gitignore"), gitignore_text);
    EXPECT_EQ(log_messages(), (std::vector<std::string>{"two", "Initial project"}));
}

TEST_F(RepositoryOpening, MovesAnUnreadableRepositoryAsideAndStartsAgain) {
    init_repository(dir);
    write_text(dir / "manuscripts" / "a.md", "<p>two</p>");
    commit_all(dir, "two");
    // A repository whose HEAD and object folder are gone no longer opens.
    fs::remove(dir / ".git" / "HEAD");
    fs::remove_all(dir / ".git" / "objects");
    // Read before the move, so the kept copy can be compared with it.
    std::string config = read_text(dir / ".git" / "config");
    purge_repository_v012(dir);

    std::vector<fs::path> kept = kept_copies(dir);
    // Stops the test here if it fails, because the next lines index kept[0].
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_text(kept[0] / "config"), config);
    EXPECT_TRUE(fs::exists(kept[0] / "refs"));
    EXPECT_EQ(log_messages(), std::vector<std::string>{"Initial project"});
    // The kept copy never enters a snapshot.
    EXPECT_EQ(commit_all(dir, "after"), no_changes);

    // A second broken repository in the same second gets a name of its own.
    fs::remove(dir / ".git" / "HEAD");
    purge_repository_v012(dir);
    EXPECT_EQ(kept_copies(dir).size(), 2u);
}

TEST_F(RepositoryOpening, ReplacesAnUnmarkedHistoryOnce) {
    init_repository(dir);
    write_text(dir / "manuscripts" / "a.md", "<p>two</p>");
    commit_all(dir, "two");
    // The history is still readable; only the marker is gone, and that alone makes the next
    // opening replace it.
    fs::remove(dir / ".git" / reset_marker_name);
    purge_repository_v012(dir);
    EXPECT_EQ(log_messages(), std::vector<std::string>{"Initial project"});
    EXPECT_EQ(read_text(dir / ".git" / reset_marker_name), "1");

    write_text(dir / "manuscripts" / "a.md", "<p>three</p>");
    commit_all(dir, "three");
    // The marker written by the first replacement protects the new history, so this second opening
    // keeps "three".
    purge_repository_v012(dir);
    EXPECT_EQ(log_messages(), (std::vector<std::string>{"three", "Initial project"}));
}

TEST_F(RepositoryOpening, RemovesStaleLocksOnlyWhenNoOtherProcessHoldsTheProject) {
    init_repository(dir);
    const char* locks[] = {"index.lock", "HEAD.lock", "refs/heads/master.lock", "refs/heads/main.lock"};
    for (const char* lock : locks) write_text(dir / ".git" / lock, "");

    {
        // The scope matters: the destructor at its end releases the other process's lock before
        // the next block expects the files to be removed.
        OtherProcessHolding other(dir);
        purge_repository_v012(dir);
        for (const char* lock : locks) EXPECT_TRUE(fs::exists(dir / ".git" / lock)) << lock;
    }
    {
        // This process's own hold (the open project) does not count.
        ProjectUse ours(dir);
        EXPECT_TRUE(ours.held());
        purge_repository_v012(dir);
        for (const char* lock : locks) EXPECT_FALSE(fs::exists(dir / ".git" / lock)) << lock;
        // And the hold survives the removal: another process still cannot take the project alone.
        pid_t child = fork();
        if (child == 0) {
            // A new open gives the child a file description of its own, so its flock conflicts
            // with the parent's hold; the descriptor inherited through fork would share that hold.
            int descriptor = ::open((dir / project_lock_file_name).c_str(), O_RDWR);
            _exit(::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : 7);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // The child exits with 7 when the exclusive lock is refused and with 0 when it gets it.
        EXPECT_EQ(WEXITSTATUS(status), 7);
    }
    // An index.lock left behind would make git refuse to write the index, so a successful commit
    // shows the repository is usable again.
    write_text(dir / "manuscripts" / "a.md", "<p>after the locks</p>");
    EXPECT_NE(commit_all(dir, "works again"), no_changes);
}

TEST_F(RepositoryOpening, MeasuresTheRepositoryFolder) {
    EXPECT_EQ(dir_size_recursive(dir / "missing"), 0u);
    fs::path folder = base / "measure";
    write_text(folder / "a", std::string(10, 'x'));
    write_text(folder / "sub" / "b", std::string(5, 'x'));
    fs::create_symlink(folder / "a", folder / "link");
    fs::create_directory_symlink(folder / "sub", folder / "sublink");
    // Only the two real files count: 10 + 5 = 15. Following the file link would add 10 more, and
    // following the folder link 5 more.
    EXPECT_EQ(dir_size_recursive(folder), 15u);
}

}  // namespace
}  // namespace pagora::vcs::testing
