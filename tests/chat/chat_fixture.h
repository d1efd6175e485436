/// A scratch project for chat tests: its own data folder, a real database, and the chat commands.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "base/app_error.h"
#include "chat/chat_store.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "support/command_calls.h"

namespace pagora::testing {

class ChatTest : public ::testing::Test, protected CommandCalls {
protected:
    void SetUp() override {
        data_dir = std::filesystem::temp_directory_path() / ("pagora-chat-" + db::new_uuid());
        setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);
        project_id = db::new_uuid();
        project_for_calls = project_id;
        std::filesystem::path working_dir = data_dir / "projects" / project_id;
        std::filesystem::create_directories(working_dir);
        db::init_or_migrate_database(working_dir / "database.sqlite");
        chat::register_chat_commands(registry);
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(data_dir, ignored);
    }

    SQLite::Database open_db() { return db::open_project_database(project_id); }

    void exec(const std::string& sql) {
        SQLite::Database connection = open_db();
        connection.exec(sql);
    }

    /// A conversation row with fixed times, for ordering tests.
    std::string add_group(const std::string& name, const std::string& stamp = "2020-01-01T00:00:00.000Z") {
        std::string id = db::new_uuid();
        exec("INSERT INTO chat_groups (id, name, created_at, updated_at) VALUES ('" + id + "', '" + name + "', '" +
             stamp + "', '" + stamp + "')");
        return id;
    }

    /// A message row written with the given time stamp.
    std::string add_message(const std::string& group, const std::string& stamp, const std::string& content = "m") {
        std::string id = db::new_uuid();
        exec("INSERT INTO chat_messages (id, group_id, role, content, created_at) VALUES ('" + id + "', '" + group +
             "', 'user', '" + content + "', '" + stamp + "')");
        return id;
    }

    std::int64_t count(const std::string& sql) {
        SQLite::Database connection = open_db();
        return connection.execAndGet(sql).getInt64();
    }

    std::filesystem::path data_dir;
    std::string project_id;
};

}  // namespace pagora::testing
