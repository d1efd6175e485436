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
#include "ipc/command.h"
#include "ipc/dispatcher.h"
#include "ipc/states.h"
#include "json/document.h"

namespace pagora::testing {

struct Answer {
    bool ok = false;
    json::Json value;

    /// The "message" of a failure answer, or the plain text of a dispatcher refusal.
    std::string message() const {
        if (value.is_object() && value.contains("message")) return value["message"].get<std::string>();
        if (value.is_string()) return value.get<std::string>();
        return value.dump();
    }
};

class BibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_dir = std::filesystem::temp_directory_path() / ("pagora-bible-" + new_uuid());
        setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);
        project_id = new_uuid();
        working_dir = data_dir / "projects" / project_id;
        std::filesystem::create_directories(working_dir);
        init_or_migrate_database(working_dir / "database.sqlite");
        register_bible_commands(registry);
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(data_dir, ignored);
    }

    /// Runs one command with `args` (a JSON object text, "projectId" added when absent).
    Answer call(const std::string& name, json::Json args = json::Json::object()) {
        if (!args.contains("projectId")) args["projectId"] = project_id;
        const ipc::CommandRow* row = registry.find(name);
        if (!row) {
            ADD_FAILURE() << "no command " << name;
            return {};
        }
        Answer answer;
        ipc::Call request;
        request.command = name;
        request.arguments = std::make_shared<const json::Document>(json::parse(args.dump()));
        request.reply.resolve = [&](const json::Json& value) { answer = {true, value}; };
        request.reply.reject = [&](const json::Json& value) { answer = {false, value}; };
        ipc::Dispatcher::run_now(*row, request, states);
        return answer;
    }

    /// A command that must succeed.
    json::Json ok(const std::string& name, json::Json args = json::Json::object()) {
        Answer answer = call(name, std::move(args));
        EXPECT_TRUE(answer.ok) << name << ": " << answer.value.dump();
        return answer.value;
    }

    SQLite::Database open_db() { return open_project_database(project_id); }

    /// Runs one statement on a fresh connection.
    void exec(const std::string& sql) {
        SQLite::Database connection = open_db();
        connection.exec(sql);
    }

    std::filesystem::path data_dir;
    std::filesystem::path working_dir;
    std::string project_id;
    ipc::Registry registry;
    ipc::StateRegistry states;
};

}  // namespace pagora::testing
