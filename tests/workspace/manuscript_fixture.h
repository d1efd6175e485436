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
    void SetUp() override {
        data_dir = std::filesystem::temp_directory_path() / ("pagora-manuscript-" + db::new_uuid());
        setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);
        project_id = db::new_uuid();
        root = db::project_dir(project_id);
        std::filesystem::create_directories(root / "manuscripts");
        // A new database gets the creation script; the later versions come with the next opening.
        db::init_or_migrate_database(root / "database.sqlite");
        db = std::make_unique<SQLite::Database>(db::init_or_migrate_database(root / "database.sqlite"));
    }
    void TearDown() override {
        db.reset();
        std::filesystem::remove_all(data_dir);
    }

    /// One column of one row, as text.
    std::string value(const std::string& query) { return db->execAndGet(query).getString(); }
    int count(const std::string& query) { return db->execAndGet(query).getInt(); }
    /// The positions of a chapter's scenes (live and deleted) as "id-prefix:position" in position order.
    std::string scene_positions(const std::string& chapter_id) {
        SQLite::Statement query(*db, "SELECT sort_order FROM scenes WHERE chapter_id = ?1 ORDER BY sort_order, rowid");
        query.bind(1, chapter_id);
        std::string out;
        while (query.executeStep()) out += (out.empty() ? "" : ",") + std::to_string(query.getColumn(0).getInt());
        return out;
    }
    bool file_exists(const std::string& relative) { return std::filesystem::is_regular_file(root / relative); }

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
