/// What a workspace command opens for each call: its own connection and the project's working directory.
#pragma once

#include <filesystem>
#include <string>

#include <SQLiteCpp/Database.h>

namespace pagora::workspace {

struct CommandProject {
    SQLite::Database conn;
    std::filesystem::path root;
};

CommandProject open_command_project(const std::string& project_id);

}  // namespace pagora::workspace
