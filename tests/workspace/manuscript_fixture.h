/// A scratch project for the manuscript tests: its own data folder, a UUID id, a working directory
/// and its database, created and migrated as every command opens it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include "base/app_error.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "workspace/manuscript_records.h"

namespace pagora::workspace::testing {

class ManuscriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// One column of one row, as text.
    std::string value(const std::string& query);
    int count(const std::string& query);
    /// The positions of a chapter's scenes (live and deleted) as "id-prefix:position" in position order.
    std::string scene_positions(const std::string& chapter_id);
    bool file_exists(const std::string& relative);

    std::filesystem::path data_dir;
    std::string project_id;
    std::filesystem::path root;
    std::unique_ptr<SQLite::Database> db;
};

/// Runs `body` and answers the AppError message it throws ("" when it throws none).
template <class F>
std::string failure_of(F&& body) {
    try {
        body();
    } catch (const AppError& error) {
        return error.message();
    }
    return "";
}

}  // namespace pagora::workspace::testing
