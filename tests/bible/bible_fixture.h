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
    void SetUp() override {
        data_dir = std::filesystem::temp_directory_path() / ("pagora-bible-" + db::new_uuid());
        setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);
        project_id = db::new_uuid();
        project_for_calls = project_id;
        working_dir = data_dir / "projects" / project_id;
        std::filesystem::create_directories(working_dir);
        db::init_or_migrate_database(working_dir / "database.sqlite");
        bible::register_bible_commands(registry);
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(data_dir, ignored);
    }

    SQLite::Database open_db() { return db::open_project_database(project_id); }

    /// Runs one statement on a fresh connection.
    void exec(const std::string& sql) {
        SQLite::Database connection = open_db();
        connection.exec(sql);
    }

    std::filesystem::path data_dir;
    std::filesystem::path working_dir;
    std::string project_id;
};

}  // namespace pagora::testing
