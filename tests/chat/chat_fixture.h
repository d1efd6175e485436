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
    void SetUp() override;
    void TearDown() override;

    SQLite::Database open_db();

    void exec(const std::string& sql);

    /// A conversation row with fixed times, for ordering tests.
    std::string add_group(const std::string& name, const std::string& stamp = "2020-01-01T00:00:00.000Z");

    /// A message row written with the given time stamp.
    std::string add_message(const std::string& group, const std::string& stamp, const std::string& content = "m");

    std::int64_t count(const std::string& sql);

    std::filesystem::path data_dir;
    std::string project_id;
};

}  // namespace pagora::testing
