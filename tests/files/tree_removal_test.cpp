/*
 * Checks that a whole tree is removed, that links in it are not followed, and that a failure comes
 * back through the error code. Each test works in its own Scratch folder, which is emptied on
 * construction and deleted on destruction.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "files/tree_removal.h"

using pagora::files::remove_tree;

namespace pagora {
namespace {

namespace fs = std::filesystem;

struct Scratch {
    // The name depends on the process id alone, so two Scratch objects alive at once in a process
    // would share, and clear, the same folder.
    fs::path base = fs::temp_directory_path() / ("pagora-tree-removal-" + std::to_string(::getpid()));
    Scratch() {
        fs::remove_all(base);
        fs::create_directories(base);
    }
    ~Scratch() {
        // The overload with an error code keeps a failed clean-up from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

// Enough files for several threads, nested folders, an empty folder, and links to a file and a folder
// outside the tree, which must be removed as links and leave what they lead to.
TEST(TreeRemoval, RemovesEverythingBelowWithoutFollowingLinks) {
    Scratch scratch;
    fs::path outside = scratch.base / "outside";
    fs::create_directories(outside / "inner");
    std::ofstream(outside / "kept.txt") << "kept";
    std::ofstream(outside / "inner" / "kept.txt") << "kept";

    // The rounds reuse one root. With 0 files, just the empty folder and the two links are left to
    // remove.
    for (std::size_t files : {0u, 3u, 1000u}) {
        SCOPED_TRACE(files);
        fs::path root = scratch.base / "tree";
        fs::create_directories(root / "empty");
        for (std::size_t i = 0; i < files; ++i) {
            // 7 and 3 share no factor, so the files spread over 21 folders: file 10 goes to f3/g1.
            fs::path folder = root / ("f" + std::to_string(i % 7)) / ("g" + std::to_string(i % 3));
            fs::create_directories(folder);
            std::ofstream(folder / ("s" + std::to_string(i) + ".md")) << "<p>text</p>";
        }
        fs::create_directory_symlink(outside, root / "folder-link");
        fs::create_symlink(outside / "kept.txt", root / "file-link");

        std::error_code error;
        remove_tree(root, error);
        EXPECT_FALSE(error) << error.message();
        // symlink_status looks at the path itself, so even a dangling link left there would count
        // as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
        EXPECT_TRUE(fs::exists(outside / "kept.txt"));
        EXPECT_TRUE(fs::exists(outside / "inner" / "kept.txt"));
    }
}

TEST(TreeRemoval, MissingPathOrSingleFile) {
    Scratch scratch;
    std::error_code error;
    remove_tree(scratch.base / "missing", error);
    EXPECT_FALSE(error);

    fs::path file = scratch.base / "file.txt";
    std::ofstream(file) << "x";
    remove_tree(file, error);
    EXPECT_FALSE(error);
    EXPECT_FALSE(fs::exists(file));
}

// A folder that cannot be emptied reports the error and keeps what it could not remove.
TEST(TreeRemoval, ReportsWhatCannotBeRemoved) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    Scratch scratch;
    fs::path root = scratch.base / "tree";
    fs::create_directories(root / "locked");
    for (int i = 0; i < 200; ++i) std::ofstream(root / "locked" / ("s" + std::to_string(i))) << "x";
    // Without write permission the entries can still be listed but not unlinked.
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    std::error_code error;
    remove_tree(root, error);
    EXPECT_TRUE(error);
    EXPECT_TRUE(fs::exists(root / "locked" / "s0"));
    // Given back before `scratch` is destroyed, or its clean-up would fail silently and leave the
    // folder behind.
    fs::permissions(root / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace pagora
