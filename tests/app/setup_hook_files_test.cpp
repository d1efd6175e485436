/*
 * Checks which command-line arguments are collected as files to open, and where the built-in model
 * directory is found. The file tests create real entries in a temporary directory, because an
 * argument must exist on disk to be kept.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/library_instances.h"
#include "app/managed_states.h"
#include "app/setup_hook.h"
#include "setup_hook_fixture.h"

using pagora::app::OpenedFiles;
using pagora::app::collect_opened_files;
using pagora::app::resolve_builtin_model_dir;
using pagora::app::resource_dir;
using pagora::base::builtin_model_dir;
using pagora::base::set_builtin_model_dir;

namespace pagora {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

TEST(OpenedFiles, KeepsOnlyExistingPathsWithTheExactExtensionInOrder) {
    TempDir dir;
    std::string a = dir.touch("a.pagora");
    std::string capitals = dir.touch("b.PAGORA");
    std::string text = dir.touch("n.txt");
    std::string dotted = dir.touch("my.novel.pagora");
    // A name that is only a leading dot and text has no extension in std::filesystem terms, so
    // this file is not collected.
    std::string hidden = dir.touch(".pagora");
    std::string trailing_dot = dir.touch("d.pagora.");
    fs::create_directories(dir.path / "folder.pagora");
    std::string folder = (dir.path / "folder.pagora").string();
    std::string missing = (dir.path / "missing.pagora").string();

    OpenedFiles opened;
    // Of the three uses of a, the first stands for the program name and is skipped; the other two
    // both stay, so duplicates are not merged. The folder is kept too, since existence and
    // extension decide, not the kind of entry.
    collect_opened_files({a /* the program itself */, "--flag", a, capitals, missing, text, dotted, hidden,
                          "-", trailing_dot, folder, "", std::string("\xff.pagora"), a},
                         opened);
    EXPECT_EQ(opened.paths, (std::vector<std::string>{a, dotted, folder, a}));
}

TEST(OpenedFiles, RelativePathsAreKeptAsWrittenAndOptionsSkipped) {
    TempDir dir;
    dir.touch("novel.pagora");
    // This file exists with the right extension, so only its leading dash can exclude it.
    dir.touch("-c.pagora");
    fs::path saved = fs::current_path();
    fs::current_path(dir.path);
    OpenedFiles opened;
    collect_opened_files({"pagora", "-c.pagora", "novel.pagora", "./novel.pagora"}, opened);
    // The working directory is shared by the whole process, so it is restored before the check.
    fs::current_path(saved);
    EXPECT_EQ(opened.paths, (std::vector<std::string>{"novel.pagora", "./novel.pagora"}));
}

TEST(BuiltinModelDir, ResolvesBesideTheProgramOrFallsBackAndIsSetOnce) {
    EXPECT_EQ(resolve_builtin_model_dir(fs::path("/opt/pagora")), fs::path("/opt/pagora/models/all-minilm-l6-v2"));
    EXPECT_EQ(resolve_builtin_model_dir(std::nullopt), fs::path("resources/models/all-minilm-l6-v2"));
    auto resources = resource_dir();
    ASSERT_TRUE(resources.has_value());
    // Finding the test program itself there shows that resource_dir is the running program's own
    // directory.
    EXPECT_TRUE(fs::exists(*resources / "pagora_tests"));

    // The first value set stays for the rest of the process, so this check needs no earlier call
    // to have set one.
    set_builtin_model_dir("/first");
    set_builtin_model_dir("/second");
    EXPECT_EQ(builtin_model_dir(), fs::path("/first"));
}

}  // namespace
}  // namespace pagora
