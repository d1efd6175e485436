/*
 * Wraps SQLite's prepared statements so that failures and unexpected column kinds become
 * db::Error. A Statement is prepared, bound, then stepped; after each step that yields a row,
 * row() gives a Row that reads from the same handle, so its values are those of the current step.
 * The Row readers check the index first, then the stored kind, and convert last. StatementCache
 * keeps prepared statements for reuse and clears one before handing it out again.
 */
#include "database/statement.h"

#include <limits>

#include <fmt/format.h>
#include <sqlite3.h>

#include "text/utf8_text.h"

using pagora::text::utf8_error;

namespace pagora::db {

std::string error_text(const std::exception& error) { return error.what(); }

// --- Row -----------------------------------------------------------------------------

namespace {

const char* kind_name(int type) {
    switch (type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    // Blob is the only kind left after the four above.
    default: return "Blob";
    }
}

}  // namespace

int Row::column_count() const { return sqlite3_column_count(statement_); }

void Row::check_index(int index) const {
    // SQLite leaves reading a column outside the result undefined, so each reader checks before it
    // touches the value.
    if (index < 0 || index >= column_count()) throw Error(fmt::format("Invalid column index: {}", index));
}

void Row::throw_invalid_type(int index) const {
    const char* name = sqlite3_column_name(statement_, index);
    // SQLite can return a null column name when memory runs out, and the message then ends with an
    // empty name.
    throw Error(fmt::format("Invalid column type {} at index: {}, name: {}",
                            kind_name(sqlite3_column_type(statement_, index)), index, name ? name : ""));
}

std::string Row::text(int index) const {
    check_index(index);
    // The kind is checked before sqlite3_column_text, which would otherwise convert a number to
    // text silently.
    if (sqlite3_column_type(statement_, index) != SQLITE_TEXT) throw_invalid_type(index);
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    // The length comes from SQLite rather than from a terminator, so text with an embedded NUL
    // byte is kept whole. It is asked for after the text call, as SQLite advises.
    std::string value(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
    // SQLite stores text without verifying its encoding, so bad bytes are caught here.
    if (auto problem = utf8_error(value)) {
        throw Error(fmt::format("Conversion error from type Text at index: {}, {}", index, *problem));
    }
    return value;
}

std::optional<std::string> Row::optional_text(int index) const {
    check_index(index);
    if (sqlite3_column_type(statement_, index) == SQLITE_NULL) return std::nullopt;
    return text(index);
}

std::int64_t Row::int64(int index) const {
    check_index(index);
    if (sqlite3_column_type(statement_, index) != SQLITE_INTEGER) throw_invalid_type(index);
    return sqlite3_column_int64(statement_, index);
}

std::int32_t Row::int32(int index) const {
    const std::int64_t value = int64(index);
    // The range is tested before narrowing: 2147483647 passes, while 2147483648 throws instead of
    // wrapping to a negative number.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw Error(fmt::format("Integer {} out of range at index {}", value, index));
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::int64_t> Row::optional_int64(int index) const {
    check_index(index);
    if (sqlite3_column_type(statement_, index) == SQLITE_NULL) return std::nullopt;
    return int64(index);
}

double Row::float64(int index) const {
    check_index(index);
    const int type = sqlite3_column_type(statement_, index);
    if (type == SQLITE_FLOAT) return sqlite3_column_double(statement_, index);
    // An Integer 3 reads as 3.0; beyond 2^53 the nearest double may differ from the stored value.
    if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(statement_, index));
    throw_invalid_type(index);
}

std::string Row::blob(int index) const {
    check_index(index);
    if (sqlite3_column_type(statement_, index) != SQLITE_BLOB) throw_invalid_type(index);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, index));
    // SQLite returns a null pointer for a blob of zero length, which becomes an empty string.
    return std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
}

bool Row::flag(int index) const { return int64(index) != 0; }

bool Row::flag32(int index) const { return int32(index) != 0; }

bool Row::lenient_flag32(int index) const {
    try {
        return flag32(index);
    } catch (const Error&) {
        return false;
    }
}

// --- Statement -----------------------------------------------------------------------

Statement::Statement(SQLite::Database& connection, std::string_view sql) : connection_(connection.getHandle()) {
    // The size is passed because a string_view need not end in NUL. Only the first statement of
    // the text is compiled; run_batch handles several.
    const int result = sqlite3_prepare_v2(connection_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        throw Error(sqlite3_errmsg(connection_));
    }
    // Text holding only spaces or comments prepares without an error but gives no statement.
    if (statement_ == nullptr) throw Error("empty statement");
}

Statement::~Statement() {
    if (statement_) sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept : connection_(other.connection_), statement_(other.statement_) {
    // Without this both destructors would finalise the same handle.
    other.statement_ = nullptr;
}

void Statement::throw_last_error() const { throw Error(sqlite3_errmsg(connection_)); }

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(statement_); }

void Statement::check_parameter_count(int given) const {
    // SQLite treats unbound parameters as NULL, so a forgotten argument would otherwise go
    // unnoticed. The needed count is the highest parameter number: a query using ?1 twice needs 1.
    if (given != parameter_count()) {
        throw Error(fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", given,
                                parameter_count()));
    }
}

void Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's text may go away
    // before the step.
    if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        throw_last_error();
    }
}

void Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) throw_last_error();
}

void Statement::bind(int index, double value) {
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) throw_last_error();
}

void Statement::bind(int index, std::nullopt_t) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) throw_last_error();
}

void Statement::bind_blob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        throw_last_error();
    }
}

bool Statement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    throw_last_error();
}

int Statement::execute() {
    if (step()) throw Error("Execute returned results - did you mean to call query?");
    // SQLite counts the rows of the latest INSERT, UPDATE or DELETE on the connection, so after a
    // CREATE or ALTER this is still an earlier statement's number.
    return sqlite3_changes(connection_);
}

void Statement::reset() {
    // The returned code is ignored because it repeats the failure of the last step, which step()
    // has already thrown.
    sqlite3_reset(statement_);
}

void Statement::clear() {
    sqlite3_reset(statement_);
    // A reset alone keeps the old bindings, and they would leak into the next use.
    sqlite3_clear_bindings(statement_);
}

Statement& StatementCache::get(std::string_view sql) {
    // A linear search over the exact SQL text: a difference in spacing makes a second entry.
    // Asking again for the same SQL returns the same object and resets it, so a loop still
    // stepping it would start over.
    for (auto& [text, statement] : statements_) {
        if (text == sql) {
            statement->clear();
            return *statement;
        }
    }
    auto statement = std::make_unique<Statement>(*connection_, sql);
    statements_.emplace_back(std::string(sql), std::move(statement));
    // The vector may move its pairs as it grows, but each Statement sits behind a unique_ptr, so
    // references given out earlier stay valid.
    return *statements_.back().second;
}

}  // namespace pagora::db
