/*
 * Makes projects by command name inside a scratch home and reads the results back from disk. A
 * test creates a project, takes working_directory from the answer and opens a Made on that folder,
 * whose queries turn tables into short strings to compare.
 */
#include "templates/builtin_templates_fixture.h"

#include <filesystem>
#include <string>

#include <SQLiteCpp/Statement.h>

#include "project/scratch_home.h"
#include "support/command_calls.h"
#include "templates/template_commands.h"
#include "templates/template_texts.h"

namespace pagora::testing {

namespace fs = std::filesystem;

void BuiltinTemplates::SetUp() {
    ScratchHome::SetUp();
    templates::register_template_commands(registry);
}

Answer BuiltinTemplates::create(const std::string& id, const std::string& name) {
    return call("create_project_from_template", {{"name", name}, {"templateId", id}});
}

std::size_t BuiltinTemplates::project_folders() const {
    if (!fs::exists(projects())) return 0;
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(projects())) count += entry.is_directory() ? 1 : 0;
    return count;
}

// Read-only mode makes a missing database throw instead of being created empty.
Made::Made(const fs::path& directory)
    : directory(directory), db((directory / "database.sqlite").string(), SQLite::OPEN_READONLY) {}

// The argument is pasted after FROM, so a join or a WHERE clause may follow the table name.
std::int64_t Made::count(const std::string& table) {
    return db.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
}

std::string Made::rows(const std::string& sql) {
    SQLite::Statement query(db, sql);
    std::string out;
    while (query.executeStep()) {
        std::string row;
        for (int column = 0; column < query.getColumnCount(); ++column) {
            row += (column ? "|" : "") + query.getColumn(column).getString();
        }
        out += (out.empty() ? "" : ",") + row;
    }
    return out;
}

}  // namespace pagora::testing
