/*
 * Opens project databases and brings them to a usable schema before handing them out. The full
 * opening refuses a project left with only a corrupt copy, takes the shared write lock, creates or
 * migrates the schema, then registers change counting and ties the lock to the connection. The
 * opening for readers tries a plain read-only connection first and falls back to the full one when
 * the file is absent, cannot be read or holds another schema version.
 */
#include "database/connection.h"

#include <filesystem>
#include <optional>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/app_error.h"
#include "base/logging.h"
#include "database/access.h"
#include "database/change_counter.h"
#include "database/migrations.h"
#include "database/project_layout.h"
#include "database/project_write_lock.h"
#include "database/schema.h"
#include "database/sql_utils.h"
#include "database/statement.h"

namespace pagora::db {
namespace {

/// The integer parser's texts for an unsigned 32-bit decimal: optional "+", digits only.
std::optional<std::string> parse_u32(std::string_view text, std::uint32_t& out) {
    if (text.empty()) return "cannot parse integer from empty string";
    std::string_view digits = text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty()) return "invalid digit found in string";
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return "invalid digit found in string";
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so value is at most 4294967295 before the next step and the
        // multiplication cannot overflow 64 bits. "4294967296" is refused at its last digit.
        if (value > 0xFFFFFFFFull) return "number too large to fit in target type";
    }
    out = static_cast<std::uint32_t>(value);
    return std::nullopt;
}

}  // namespace

SQLite::Database open_connection(const std::filesystem::path& path) {
    SQLite::Database connection(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_URI |
                                          SQLite::OPEN_NOMUTEX);
    connection.setBusyTimeout(5000);
    return connection;
}

std::uint32_t read_schema_version(SQLite::Database& db) {
    const std::string text = db::with_error_text("Failed to read schema version: {}", [&] {
        return db::single(db, "SELECT value FROM schema_meta WHERE key = 'schema_version'", db::read_text_column0);
    });
    std::uint32_t version = 0;
    if (auto problem = parse_u32(text, version)) {
        throw AppError::invalid(fmt::format("Invalid schema version '{}': {}", text, *problem));
    }
    return version;
}

SQLite::Database init_or_migrate_database(const std::filesystem::path& database_path) {
    // The optional lets the opening run inside the try while the connection outlives it. The
    // returns need std::move because *opened is an lvalue and a Database can be moved but not
    // copied.
    std::optional<SQLite::Database> opened;
    try {
        opened.emplace(open_connection(database_path));
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format("Failed to open database: {}", error.what()));
    }
    SQLite::Database& connection = *opened;
    try {
        // WAL mode is recorded in the file, but foreign key enforcement belongs to the connection,
        // so this has to run at every opening.
        db::run_batch(connection, "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format("Failed to set pragmas: {}", error.what()));
    }
    const bool is_new = db::with_error_text("Failed to check schema: {}", [&] {
        // The missing table, not a missing file, marks a new database: the opening above has
        // already created the file if there was none.
        return db::single(connection, "SELECT count(*) = 0 FROM sqlite_master WHERE type='table' AND name='schema_meta'",
                          [](const db::Row& row) { return row.flag(0); });
    });
    if (is_new) {
        logging::target("app_lib::database")->info("Initializing new project database at {}", database_path.string());
        try {
            db::run_batch(connection, db::creation_script());
        } catch (const std::exception& error) {
            throw AppError::invalid(fmt::format("Failed to create schema: {}", error.what()));
        }
        return std::move(*opened);
    }
    std::uint32_t version = 1;
    try {
        version = read_schema_version(connection);
    } catch (const AppError&) {
        // A version that is missing or unparsable counts as 1, so the migrations start from there
        // instead of the opening failing.
        version = 1;
    }
    // A higher stored version also returns here untouched: 13 against a current 12 is opened as it
    // is.
    if (version >= db::current_schema_version()) return std::move(*opened);
    db::run_database_migrations(connection, version);
    return std::move(*opened);
}

namespace {

/// A database that was set aside as corrupt without a sound backup to replace it: a corrupt copy
/// beside a missing database. Creating a new, empty database there would hide the damage.
bool left_corrupt(const ProjectLayout& layout) {
    std::error_code error;
    // symlink_status does not follow links, so even a dangling link at this path counts as a
    // database that is there.
    if (std::filesystem::exists(std::filesystem::symlink_status(layout.database, error))) return false;
    std::filesystem::directory_iterator it(layout.root, error);
    // A listing error ends the search with false, and the opening then goes on as usual.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("database-corrupt-") && name.ends_with(".sqlite")) return true;
    }
    return false;
}

}  // namespace

SQLite::Database open_project_database(std::string_view project_id) {
    const ProjectLayout layout = project_layout(project_dir(project_id));
    // This must come before the opening, which would create the missing file and so make later
    // calls pass this check.
    if (left_corrupt(layout)) {
        throw AppError::database_corrupt(
            "No valid backup found for recovery. The corrupt database has been preserved.");
    }
    // Held from before the first statement (a migration writes too) until the connection closes.
    ProjectWriteLock opening(layout.root, ProjectWriteLock::Mode::shared);
    SQLite::Database connection = init_or_migrate_database(layout.database);
    // Registered after creation and migration, so the rows those write are not counted.
    db::count_changes(connection, layout.database);
    // Done while `opening` still holds the lock, so there is no gap between its release at return
    // and the connection's own hold.
    hold_write_lock_while_open(connection, layout.root);
    return connection;
}

SQLite::Database open_existing_project_database(std::string_view project_id) {
    // Called for its exception alone; the directory is worked out again by the next call.
    existing_project_dir(project_id);
    return open_project_database(project_id);
}

SQLite::Database open_existing_project_database_to_read(std::string_view project_id) {
    const ProjectLayout layout = project_layout(existing_project_dir(project_id));
    std::error_code error;
    if (std::filesystem::is_regular_file(layout.database, error)) {
        try {
            SQLite::Database connection(layout.database, SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
            connection.setBusyTimeout(5000);
            // SQLite reads the file only at the first query, so this also tests that it is a
            // readable database. A rejected connection closes at the end of the try block, before
            // the full opening starts.
            if (read_schema_version(connection) == db::current_schema_version()) return connection;
        } catch (const std::exception&) {
            // The full opening reports it, or mends what it can.
        }
    }
    return open_project_database(project_id);
}

}  // namespace pagora::db
