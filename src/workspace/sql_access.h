/// Statement helpers of the manuscript operations over the database layer: single-value lookups,
/// nested savepoints, and the conversion of database failures to AppError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include "app/app_error.h"
#include "database/statement.h"

namespace pagora::workspace::sql {

/// Runs `body`, turning a database failure into "Invalid project: Database error: {text}".
template <class F>
decltype(auto) guarded(F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const db::Error& error) {
        throw AppError::database(db::error_text(error));
    } catch (const SQLite::Exception& error) {
        throw AppError::database(error.what());
    }
}

/// Column 0 of the first row as text; no row is "Query returned no rows".
std::string single_text(SQLite::Database& connection, const char* query, const std::string& param);
/// Column 0 of the first row as a 64-bit integer; no row is "Query returned no rows".
std::int64_t single_int(SQLite::Database& connection, const char* query, const std::optional<std::string>& param);
/// Column 0 of every row as text; any unreadable row fails the list.
std::vector<std::string> text_list(SQLite::Database& connection, const char* query, const std::string& param);
/// Column 0 of every row that can be read as text; never fails.
std::vector<std::string> readable_text_list(SQLite::Database& connection, const char* query, const std::string& param);
/// Runs one statement that yields no rows.
template <class... Params>
void execute(SQLite::Database& connection, const std::string& query, const Params&... params) {
    guarded([&] {
        db::Statement statement(connection, query);
        statement.bind_all(params...);
        statement.execute();
    });
}

/// A savepoint that is rolled back unless committed; it nests inside a caller's transaction.
class Savepoint {
public:
    explicit Savepoint(SQLite::Database& connection);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void commit();

private:
    SQLite::Database& connection_;
    bool open_ = true;
};

}  // namespace pagora::workspace::sql
