/// Small statement helpers of the manuscript operations: strict column reads, single-value lookups,
/// nested savepoints, and the conversion of database failures to AppError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include "app/app_error.h"

namespace pagora::workspace::sql {

/// Runs `body`, turning a database exception into "Invalid project: Database error: {message}".
template <class F>
decltype(auto) guarded(F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const SQLite::Exception& error) {
        throw AppError::database(error.what());
    }
}

std::string text(const SQLite::Statement& statement, int index);
std::optional<std::string> optional_text(const SQLite::Statement& statement, int index);
std::int32_t int32(const SQLite::Statement& statement, int index);
std::int64_t int64(const SQLite::Statement& statement, int index);
/// Read as a 32-bit integer, true when not 0; any value that cannot be read so is false.
bool lenient_flag(const SQLite::Statement& statement, int index);

/// Column 0 of the first row as text; no row is "Query returned no rows".
std::string single_text(SQLite::Database& db, const char* query, const std::string& param);
/// Column 0 of the first row as a 64-bit integer; no row is "Query returned no rows".
std::int64_t single_int(SQLite::Database& db, const char* query, const std::optional<std::string>& param);
/// Column 0 of every row that holds text; other rows are left out.
std::vector<std::string> text_list(SQLite::Database& db, const char* query, const std::string& param);

/// A savepoint that is rolled back unless committed; it nests inside a caller's transaction.
class Savepoint {
public:
    explicit Savepoint(SQLite::Database& db);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void commit();

private:
    SQLite::Database& db_;
    bool open_ = true;
};

}  // namespace pagora::workspace::sql
