/*
 * Looks up tables in the stored schema and runs small SQL operations through Statement and Row.
 * The two schema checks read sqlite_master and turn a failure into false, which lets ensure_column
 * decide whether a column has to be added. Helpers that take a Statement expect its parameters to
 * be bound already and step it themselves. Most failures leave as db::Error; ensure_column and
 * wrap_query_error turn them into an AppError.
 */
#include "database/sql_utils.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "base/app_error.h"
#include "base/best_effort.h"

using pagora::base::best_effort;

namespace pagora::db {

bool table_exists(SQLite::Database& connection, std::string_view table) {
    try {
        Statement query(connection, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?1");
        query.bind_all(table);
        return query_count(query) > 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool table_sql_contains(SQLite::Database& connection, std::string_view table, std::string_view text) {
    try {
        Statement query(connection, "SELECT sql FROM sqlite_master WHERE type='table' AND name=?1");
        query.bind_all(table);
        // A missing table gives no row here, so it answers the same as a table without the text.
        if (!query.step()) return false;
        return query.row().text(0).find(text) != std::string::npos;
    } catch (const std::exception&) {
        return false;
    }
}

void ensure_column(SQLite::Database& connection, std::string_view table, std::string_view column,
                   std::string_view declaration) {
    // SQLite rejects adding a column that already exists, so the stored CREATE text is consulted
    // first. A missing table also answers false, and the ALTER below then fails with the AppError.
    if (table_sql_contains(connection, table, column)) return;
    try {
        // Identifiers and declarations cannot be bound as parameters, so the three arguments go
        // into the SQL unquoted and must be valid there as they stand.
        run_batch(connection, fmt::format("ALTER TABLE {} ADD COLUMN {} {}", table, column, declaration));
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format("v8: add {}.{}: {}", table, column, error.what()));
    }
}

void run_batch(SQLite::Database& connection, const std::string& sql) {
    char* message = nullptr;
    const int result = sqlite3_exec(connection.getHandle(), sql.c_str(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        // The message belongs to SQLite and is copied before it is freed; sqlite3_free accepts the
        // null of a missing message.
        std::string text = message ? message : sqlite3_errstr(result);
        sqlite3_free(message);
        throw Error(text);
    }
}

int execute_sql(SQLite::Database& connection, std::string_view sql) {
    Statement statement(connection, sql);
    // Binding nothing still checks the count, so SQL containing a ?1 throws instead of running
    // with NULL.
    statement.bind_all();
    return statement.execute();
}

int execute_with_text_param(SQLite::Database& connection, std::string_view sql, std::string_view param) {
    Statement statement(connection, sql);
    statement.bind_all(param);
    return statement.execute();
}

std::int64_t query_count(Statement& query) {
    if (!query.step()) throw Error("Query returned no rows");
    return query.row().int64(0);
}

bool query_has_row(Statement& query) {
    // No row is an exception, so callers never get false from here.
    if (!query.step()) throw Error("Query returned no rows");
    return true;
}

std::vector<std::string> query_string_list(Statement& query) {
    std::vector<std::string> out;
    out.reserve(4);
    // Two levels of failure: the inner guard drops one unreadable row and lets the loop go on, the
    // outer one ends the list when a step fails and keeps the texts read so far.
    best_effort("step through the text rows", [&] {
        while (query.step()) {
            best_effort<Error>("read one text row", [&] { out.push_back(query.row().text(0)); });
        }
    });
    return out;
}

void bind_text_param1(Statement& statement, std::string_view text) { statement.bind(1, text); }

int execute_prepared(Statement& statement) { return statement.execute(); }

bool get_column_bool(const Row& row, int index) { return row.flag(index); }

AppError wrap_query_error(const std::exception& error) { return AppError::database(error.what()); }

RelationshipSummary read_text_triple_row(const Row& row) {
    return RelationshipSummary{row.text(0), row.text(1), row.text(2), get_column_bool(row, 3)};
}

std::string read_text_column0(const Row& row) { return row.text(0); }

}  // namespace pagora::db
