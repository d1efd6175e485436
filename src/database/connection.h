/// Opening a project database: one connection per command, created or migrated before use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <SQLiteCpp/Database.h>

namespace pagora::db {

/// A read-write connection (created when missing, URI names, no internal mutex, busy timeout
/// 5000 ms) with no pragmas applied. Throws SQLite::Exception.
SQLite::Database open_connection(const std::filesystem::path& path);

/// Opens the database with WAL and foreign keys on; a new database receives the creation script
/// (version 12), an older one is migrated to the current version. Throws the invalid AppError
/// ("Failed to open database: {}", "Failed to set pragmas: {}", "Failed to check schema: {}",
/// "Failed to create schema: {}", or a migration's message).
SQLite::Database init_or_migrate_database(const std::filesystem::path& database_path);

/// The stored schema version. Throws the invalid AppError "Failed to read schema version: {}" or
/// "Invalid schema version '{}': {}".
std::uint32_t read_schema_version(SQLite::Database& db);

/// The connection of a project: project_dir, project_layout, then init_or_migrate_database. The
/// connection holds the working directory's write lock shared while it is open.
SQLite::Database open_project_database(std::string_view project_id);

/// open_project_database for a command on the project: "not_found" with the id when its working
/// directory does not exist, so that no command makes files for a project that is not there.
SQLite::Database open_existing_project_database(std::string_view project_id);

/// open_existing_project_database for a command that only reads: a read-only connection without the
/// write lock, the pragmas or the schema checks when the database is there at the current schema
/// version; otherwise the full opening (which creates, migrates or reports as it does).
SQLite::Database open_existing_project_database_to_read(std::string_view project_id);

}  // namespace pagora::db
