// A scratch working directory for the version-history tests, and ways to look into its repository.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/project_layout.h"
#include "vcs/git_handles.h"
#include "vcs/snapshot_repository.h"

namespace pagora::vcs::testing {

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text);

std::string read_text(const fs::path& path);

/// A working directory under a fresh temporary folder, with the files a project has.
class WorkingDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Repository repo() const;

    /// The first-parent line from HEAD, newest first.
    std::vector<std::string> log_messages() const;

    std::string head_id() const;

    /// Every file path in HEAD's tree.
    std::set<std::string> head_paths() const;

    fs::path base;
    fs::path dir;
};

}  // namespace pagora::vcs::testing
