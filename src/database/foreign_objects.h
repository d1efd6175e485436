/// What a database from outside (a project file) may keep: the program's own schema objects only.
#pragma once

#include <filesystem>

#include <SQLiteCpp/Database.h>

namespace pagora::db {

/// Drops every trigger and view of the SQLite file at `database` (the program makes none), so nothing
/// it holds runs on a later write. A file that is not a database is left as it is.
void drop_triggers_and_views(const std::filesystem::path& database);

/// Drops every table, index, trigger and view that the current project schema does not make. Run
/// after the migrations, which clear their own leftovers first.
void keep_only_schema_objects(SQLite::Database& connection);

}  // namespace pagora::db
