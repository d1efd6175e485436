/// The database's own numbered migrations, up to the current schema version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

namespace pagora::db {

/// A column that a step adds to a table that already exists.
struct AddedColumn {
    std::string_view table;
    std::string_view name;
    std::string_view definition;  ///< "TEXT NOT NULL DEFAULT ''"
};

/// One numbered step: its own work, then the column it adds (if it names one).
struct MigrationStep {
    std::uint32_t version;
    void (*run)(SQLite::Database&) = nullptr;
    AddedColumn column{};
};

/// The steps in order; the last one's version is the current schema version.
const std::vector<MigrationStep>& migration_steps();

/// The version that the migration runner brings every database to.
std::uint32_t current_schema_version();

/// The first step whose column a new database's tables already have; the creation script predates
/// the columns of the steps before it, which a new database receives on its next opening.
inline constexpr std::uint32_t first_step_in_new_tables = 16;

/// The columns that a new database's table has beyond its definition in the creation script.
std::vector<AddedColumn> columns_of_new_tables(std::string_view table);

/// Applies steps stored_version + 1 to the current version, each in its own savepoint, with
/// foreign keys off around the run. Throws the invalid AppError of the failed stage; steps released
/// before a failure stay applied.
void run_database_migrations(SQLite::Database& connection, std::uint32_t stored_version);

/// Moves the rows of a leftover copy of `characters` back when `characters` is empty, otherwise
/// drops the leftover.
void recover_leftover_table(SQLite::Database& connection, std::string_view leftover);

/// Failure texts of a rebuild's stages, each with "{}" for the database's message.
struct RebuildTexts {
    std::string create;
    std::string copy;
    std::string drop;
    std::string rename;
    std::string finalise;

    /// "{prefix}create new {label}: {}", "{prefix}copy {label}: {}", "{prefix}finalise {label}: {}"
    /// (dropping the old table and the indexes) and "{prefix}rename {label}: {}".
    static RebuildTexts staged(std::string_view prefix, std::string_view label);
    /// One text for every stage.
    static RebuildTexts single(std::string_view text);
};

/// Replaces `table` by a new table built from `create_sql` (which must create `work_name`), in the
/// rebuild order that keeps other tables' references intact: create the work table, copy the
/// columns both tables share, drop the old table, rename the work table, then run `after_sql`
/// (indexes). Foreign keys must already be off. Throws the invalid AppError of the failed stage.
void rebuild_table(SQLite::Database& connection, std::string_view table, std::string_view work_name,
                   const std::string& create_sql, const std::string& after_sql, const RebuildTexts& texts);

/// Names of the tables whose foreign keys name a table that does not exist.
std::vector<std::string> tables_with_dangling_references(SQLite::Database& connection);

/// Rebuilds every schema table whose foreign keys name a missing table from its current
/// definition, keeping its rows. Foreign keys must already be off.
void repair_dangling_references(SQLite::Database& connection);

}  // namespace pagora::db
