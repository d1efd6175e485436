/*
 * Opens a project's existing database and pairs that connection with the project's directory.
 */
#include "workspace/command_project.h"

#include "database/connection.h"
#include "database/project_layout.h"

using pagora::db::open_existing_project_database;
using pagora::db::project_dir;

namespace pagora::workspace {

CommandProject open_command_project(const std::string& project_id) {
    SQLite::Database conn = open_existing_project_database(project_id);
    // The connection is moved because SQLite::Database cannot be copied.
    return CommandProject{std::move(conn), project_dir(project_id)};
}

}  // namespace pagora::workspace
