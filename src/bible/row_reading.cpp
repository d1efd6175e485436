/*
 * Reads typed values from the current row of a statement and throws a database error when a column
 * does not hold the expected kind. SQLite would otherwise convert quietly, for example text to the
 * number 0. Each reader first gets the column's type, which also checks the index, and fetches the
 * value only once the type fits.
 */
#include "bible/row_reading.h"

#include <limits>

#include <fmt/format.h>
#include <sqlite3.h>

namespace pagora::rows {
namespace {

const char* kind_name(int type) {
    switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    // Null is the one SQLite type code left for this branch.
    default: return "Null";
    }
}

int column_type(SQLite::Statement& statement, int index) {
    // Checked before the column is touched, so that a bad index is reported with its number.
    if (index < 0 || index >= statement.getColumnCount()) {
        throw AppError::database(fmt::format("Invalid column index: {}", index));
    }
    return statement.getColumn(index).getType();
}

[[noreturn]] void invalid_type(SQLite::Statement& statement, int index, int type) {
    throw AppError::database(fmt::format("Invalid column type {} at index: {}, name: {}", kind_name(type), index,
                                         statement.getColumnName(index)));
}

}  // namespace

std::string text(SQLite::Statement& statement, int index) {
    int type = column_type(statement, index);
    if (type != SQLITE_TEXT) invalid_type(statement, index, type);
    return statement.getColumn(index).getString();
}

std::optional<std::string> optional_text(SQLite::Statement& statement, int index) {
    int type = column_type(statement, index);
    // Null is tested before the text check, which would reject it.
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_TEXT) invalid_type(statement, index, type);
    return statement.getColumn(index).getString();
}

bool flag(SQLite::Statement& statement, int index) {
    int type = column_type(statement, index);
    if (type != SQLITE_INTEGER) invalid_type(statement, index, type);
    // Any non-zero integer counts as true; a null has already been rejected.
    return statement.getColumn(index).getInt64() != 0;
}

std::int32_t int32(SQLite::Statement& statement, int index) {
    int type = column_type(statement, index);
    if (type != SQLITE_INTEGER) invalid_type(statement, index, type);
    std::int64_t value = statement.getColumn(index).getInt64();
    // Without this check the cast would change the number: 2147483648 is one above the limit and
    // would become -2147483648.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw AppError::database(fmt::format("Integer {} out of range at index {}", value, index));
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace pagora::rows
