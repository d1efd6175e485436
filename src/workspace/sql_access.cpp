#include "workspace/sql_access.h"

#include <limits>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

namespace pagora::workspace::sql {

namespace {

const char* kind_name(int type) {
    switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
    }
}

void check_index(const SQLite::Statement& statement, int index) {
    if (index < 0 || index >= statement.getColumnCount()) {
        throw AppError::database(fmt::format("Invalid column index: {}", index));
    }
}

[[noreturn]] void invalid_type(const SQLite::Statement& statement, int index, int type) {
    throw AppError::database(fmt::format("Invalid column type {} at index: {}, name: {}", kind_name(type), index,
                                         statement.getColumnName(index)));
}

}  // namespace

std::string text(const SQLite::Statement& statement, int index) {
    check_index(statement, index);
    SQLite::Column column = statement.getColumn(index);
    int type = column.getType();
    if (type != SQLITE_TEXT) invalid_type(statement, index, type);
    return std::string(static_cast<const char*>(column.getBlob()), static_cast<std::size_t>(column.getBytes()));
}

std::optional<std::string> optional_text(const SQLite::Statement& statement, int index) {
    check_index(statement, index);
    if (statement.getColumn(index).getType() == SQLITE_NULL) return std::nullopt;
    return text(statement, index);
}

std::int64_t int64(const SQLite::Statement& statement, int index) {
    check_index(statement, index);
    SQLite::Column column = statement.getColumn(index);
    int type = column.getType();
    if (type != SQLITE_INTEGER) invalid_type(statement, index, type);
    return column.getInt64();
}

std::int32_t int32(const SQLite::Statement& statement, int index) {
    std::int64_t value = int64(statement, index);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw AppError::database(fmt::format("Integer {} out of range at index {}", value, index));
    }
    return static_cast<std::int32_t>(value);
}

bool lenient_flag(const SQLite::Statement& statement, int index) {
    try {
        return int32(statement, index) != 0;
    } catch (const AppError&) {
        return false;
    }
}

std::string single_text(SQLite::Database& db, const char* query, const std::string& param) {
    return guarded([&] {
        SQLite::Statement statement(db, query);
        statement.bind(1, param);
        if (!statement.executeStep()) throw AppError::database("Query returned no rows");
        return text(statement, 0);
    });
}

std::int64_t single_int(SQLite::Database& db, const char* query, const std::optional<std::string>& param) {
    return guarded([&] {
        SQLite::Statement statement(db, query);
        if (param) statement.bind(1, *param);
        if (!statement.executeStep()) throw AppError::database("Query returned no rows");
        return int64(statement, 0);
    });
}

std::vector<std::string> text_list(SQLite::Database& db, const char* query, const std::string& param) {
    return guarded([&] {
        SQLite::Statement statement(db, query);
        statement.bind(1, param);
        std::vector<std::string> out;
        while (statement.executeStep()) {
            if (statement.getColumn(0).getType() == SQLITE_TEXT) out.push_back(text(statement, 0));
        }
        return out;
    });
}

Savepoint::Savepoint(SQLite::Database& db) : db_(db) {
    guarded([&] { db_.exec("SAVEPOINT manuscript_change"); });
}

Savepoint::~Savepoint() {
    if (!open_) return;
    try {
        db_.exec("ROLLBACK TO manuscript_change");
        db_.exec("RELEASE manuscript_change");
    } catch (const SQLite::Exception&) {
    }
}

void Savepoint::commit() {
    guarded([&] { db_.exec("RELEASE manuscript_change"); });
    open_ = false;
}

}  // namespace pagora::workspace::sql
