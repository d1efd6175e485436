/// A scratch project for story-bible tests: its own data folder, a project id, a real database, and
/// calls of the registered commands.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "bible/bible_commands.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "support/command_calls.h"

namespace pagora::testing {

class BibleTest : public ::testing::Test, protected CommandCalls {
protected:
    void SetUp() override;
    void TearDown() override;

    SQLite::Database open_db();

    /// Runs one statement on a fresh connection.
    void exec(const std::string& sql);

    std::filesystem::path data_dir;
    std::filesystem::path working_dir;
    std::string project_id;
};

}  // namespace pagora::testing
