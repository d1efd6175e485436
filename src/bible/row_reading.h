/// Strict column readers for story-bible rows and the conversion of database failures to AppError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <SQLiteCpp/SQLiteCpp.h>

#include "app/app_error.h"

namespace pagora::rows {

/// A text column; NULL or any other kind fails the row with the database error.
std::string text(SQLite::Statement& statement, int index);
/// NULL gives none; text gives the text; any other kind fails.
std::optional<std::string> optional_text(SQLite::Statement& statement, int index);
/// A 64-bit integer column read as a flag (any non-zero value is true).
bool flag(SQLite::Statement& statement, int index);
/// A signed 32-bit integer column.
std::int32_t int32(SQLite::Statement& statement, int index);

/// Runs `work`, turning every failure of the database layer into "Database error: {}".
template <class F>
decltype(auto) guarded(F&& work) {
    try {
        return std::forward<F>(work)();
    } catch (const SQLite::Exception& error) {
        throw AppError::database(error.what());
    }
}

}  // namespace pagora::rows
