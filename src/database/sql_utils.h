/// Schema inspection and the small statement operations the migrations and shared queries use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "base/app_error.h"
#include "database/statement.h"

namespace pagora::db {

/// Whether a table (not a view or index) of exactly this name exists; false on any failure.
bool table_exists(SQLite::Database& connection, std::string_view table);

/// Whether the table's stored CREATE statement contains `text` byte for byte; false for a missing
/// table and on any failure.
bool table_sql_contains(SQLite::Database& connection, std::string_view table, std::string_view text);

/// Adds a column unless the table's CREATE statement already names it. Throws the invalid
/// AppError "v8: add {table}.{column}: {error}".
void ensure_column(SQLite::Database& connection, std::string_view table, std::string_view column,
                   std::string_view declaration);

/// Runs the statements of `sql` one after another, ignoring rows; the first failure stops the batch
/// (earlier statements stay applied) and throws db::Error.
void run_batch(SQLite::Database& connection, const std::string& sql);

/// One statement without parameters; answers the number of changed rows.
int execute_sql(SQLite::Database& connection, std::string_view sql);

/// One statement with a single text bound to ?1; answers the number of changed rows.
int execute_with_text_param(SQLite::Database& connection, std::string_view sql, std::string_view param);

/// Column 0 of the first row as a 64-bit integer; no row is "Query returned no rows".
std::int64_t query_count(Statement& query);

/// True when the query yields a row; no row is "Query returned no rows".
bool query_has_row(Statement& query);

/// Column 0 of every remaining row as text. Unreadable rows are skipped and a failing step ends
/// the list; never throws.
std::vector<std::string> query_string_list(Statement& query);

/// Binds a text to ?1 of a prepared statement.
void bind_text_param1(Statement& statement, std::string_view text);

/// Steps a statement whose parameters are bound; answers the number of changed rows, and fails
/// with "Execute returned results - did you mean to call query?" when it yields a row.
int execute_prepared(Statement& statement);

/// Reads an Integer column as a flag (true when not 0); any other kind is the column-type error.
bool get_column_bool(const Row& row, int index);

/// The "Database error: {}" AppError of a failed query.
AppError wrap_query_error(const std::exception& error);

/// The summary of one relationship: id, type, label, bidirectional.
struct RelationshipSummary {
    std::string id;
    std::string type;
    std::string label;
    bool bidirectional = false;
};

/// Columns 0 to 2 as text and column 3 as a flag.
RelationshipSummary read_text_triple_row(const Row& row);

/// Column 0 as text.
std::string read_text_column0(const Row& row);

}  // namespace pagora::db
