/// How every subsystem runs statements on a project database and maps rows to records.
///
/// A record's columns are declared once, as a db::Columns table (database/columns.h) that gives both
/// the SELECT list and the row mapper; it reads with the strict readers of db::Row, in order, so the
/// lowest bad column is the one reported:
///
///     Book row_to_book(const db::Row& row) { return book_columns().read(row); }
///
/// Operations then read and write through these helpers; each binds ?1, ?2, … in order (texts,
/// std::optional for NULL, bools as 0/1, integers) and throws AppError::database("…") on any
/// failure, the first bad row included (lists are all or nothing):
///
///     SQLite::Database conn = open_project_database(project_id);
///     auto books = db::query_list(conn, "SELECT … FROM books ORDER BY sort_order", row_to_book);
///     auto one = db::query_optional(conn, "SELECT … WHERE name = ?1", row_to_character, name);
///     db::execute(conn, "UPDATE chapters SET name = ?2 WHERE id = ?1", id, name);
///
/// Where an operation has its own failure text, wrap the raw calls:
///
///     auto groups = db::with_error_text("Failed to list chat groups: {}", [&] {
///         return db::collect(conn, "SELECT …", row_to_chat_group);
///     });
///
/// A command that changes several rows runs them in one db::Transaction, so a failure part-way
/// changes nothing. Names inside LIKE patterns go through like_contains()/escape_like() and the
/// statement says ESCAPE '\'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <SQLiteCpp/Database.h>

#include "base/app_error.h"
#include "database/statement.h"

namespace pagora::db {

/// Runs `body`, turning failures of the database layer into AppError::invalid of `text` (with "{}"
/// for the database's message). AppErrors pass unchanged.
template <class Body>
auto with_error_text(std::string_view text, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const AppError&) {
        throw;
    } catch (const Error& error) {
        throw AppError::invalid(fmt::format(fmt::runtime(text), error.what()));
    } catch (const SQLite::Exception& error) {
        throw AppError::invalid(fmt::format(fmt::runtime(text), error.what()));
    }
}

/// with_error_text("Database error: {}", body).
template <class Body>
auto database_errors(Body&& body) -> decltype(body()) {
    return with_error_text("Database error: {}", std::forward<Body>(body));
}

// --- raw layer: throws db::Error ----------------------------------------------------

/// Every row mapped, in query order; the first failure (a row or a step) throws.
template <class Mapper, class... Params>
auto collect(SQLite::Database& connection, std::string_view sql, Mapper&& mapper, const Params&... params)
    -> std::vector<decltype(mapper(std::declval<const Row&>()))> {
    Statement statement(connection, sql);
    statement.bind_all(params...);
    std::vector<decltype(mapper(std::declval<const Row&>()))> out;
    while (statement.step()) out.push_back(mapper(statement.row()));
    return out;
}

/// The first row mapped, or nothing when the query yields no row.
template <class Mapper, class... Params>
auto first(SQLite::Database& connection, std::string_view sql, Mapper&& mapper, const Params&... params)
    -> std::optional<decltype(mapper(std::declval<const Row&>()))> {
    Statement statement(connection, sql);
    statement.bind_all(params...);
    if (!statement.step()) return std::nullopt;
    return mapper(statement.row());
}

/// The first row mapped; no row is "Query returned no rows".
template <class Mapper, class... Params>
auto single(SQLite::Database& connection, std::string_view sql, Mapper&& mapper, const Params&... params)
    -> decltype(mapper(std::declval<const Row&>())) {
    auto row = first(connection, sql, std::forward<Mapper>(mapper), params...);
    if (!row) throw Error("Query returned no rows");
    return std::move(*row);
}

/// One statement that yields no rows; answers the number of changed rows.
template <class... Params>
int run(SQLite::Database& connection, std::string_view sql, const Params&... params) {
    Statement statement(connection, sql);
    statement.bind_all(params...);
    return statement.execute();
}

// --- operation layer: throws AppError::database ---------------------------------------

template <class Mapper, class... Params>
auto query_list(SQLite::Database& connection, std::string_view sql, Mapper&& mapper, const Params&... params) {
    return database_errors([&] { return collect(connection, sql, mapper, params...); });
}

template <class Mapper, class... Params>
auto query_optional(SQLite::Database& connection, std::string_view sql, Mapper&& mapper, const Params&... params) {
    return database_errors([&] { return first(connection, sql, mapper, params...); });
}

template <class Mapper, class... Params>
auto query_one(SQLite::Database& connection, std::string_view sql, Mapper&& mapper, const Params&... params) {
    return database_errors([&] { return single(connection, sql, mapper, params...); });
}

template <class... Params>
int execute(SQLite::Database& connection, std::string_view sql, const Params&... params) {
    return database_errors([&] { return run(connection, sql, params...); });
}

/// Column 0 of the first row as a 64-bit integer ("Query returned no rows" when there is none).
template <class... Params>
std::int64_t query_int64(SQLite::Database& connection, std::string_view sql, const Params&... params) {
    return query_one(connection, sql, [](const Row& row) { return row.int64(0); }, params...);
}

/// The position after the last sibling: `max_sql` yields COALESCE(MAX(sort_order), -1).
template <class... Params>
std::int32_t next_position(SQLite::Database& connection, std::string_view max_sql, const Params&... params) {
    return database_errors([&] {
        return single(connection, max_sql, [](const Row& row) { return row.int32(0); }, params...) + 1;
    });
}

/// Gives each listed id its index as sort order with `update_sql` (?1 the id, ?2 the index), in one
/// transaction.
void reorder_by_list(SQLite::Database& connection, std::string_view update_sql, const std::vector<std::string>& ids);

/// The time stamp every writer uses, computed by the database.
inline constexpr std::string_view now_stamp = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";

/// A LIKE pattern text with "%", "_" and "\" escaped by "\" (the statement says ESCAPE '\').
std::string escape_like(std::string_view text);
/// "%" + escape_like(text) + "%".
std::string like_contains(std::string_view text);

/// The statements of one command as one unit: BEGIN IMMEDIATE on a connection in autocommit mode,
/// a savepoint inside an open transaction. Rolled back unless commit() was called.
class Transaction {
public:
    explicit Transaction(SQLite::Database& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    /// Throws AppError::database when the commit fails (the changes are then rolled back).
    void commit();

private:
    SQLite::Database& connection_;
    bool outermost_;
    bool open_ = true;
    std::string savepoint_;
};

}  // namespace pagora::db
