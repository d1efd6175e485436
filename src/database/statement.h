/// Prepared statements and strict column readers over one SQLite connection.
///
///     db::Statement statement(conn, "SELECT id, name FROM books WHERE id = ?1");
///     statement.bind_all(book_id);
///     while (statement.step()) {
///         const db::Row row = statement.row();
///         std::string id = row.text(0);
///     }
///
/// Every failure throws `db::Error`, whose text is the one the author sees behind "Database error: "
/// (SQLite's own message, or the column-conversion texts of the readers below).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <memory>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

struct sqlite3_stmt;
struct sqlite3;

namespace pagora::db {

/// A database failure: SQLite's message, or one of the row-mapping texts.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The text of a failure that came out of the database layer (db::Error or SQLite::Exception).
std::string error_text(const std::exception& error);

/// One result row of a statement, read by column position.
///
/// Readers accept only the stored kind their field takes: Text for text, Integer for integers and
/// flags, Real or Integer for floats; Null only for the optional readers.
class Row {
public:
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

    int column_count() const;
    /// Text that is valid UTF-8.
    std::string text(int index) const;
    /// Null gives nothing, otherwise as text().
    std::optional<std::string> optional_text(int index) const;
    /// An Integer within the signed 32-bit range.
    std::int32_t int32(int index) const;
    std::int64_t int64(int index) const;
    std::optional<std::int64_t> optional_int64(int index) const;
    /// Real, or Integer converted to the nearest double.
    double float64(int index) const;
    /// The bytes of a Blob.
    std::string blob(int index) const;
    /// A flag stored as a 64-bit Integer: true when not 0.
    bool flag(int index) const;
    /// A flag read as int32: true when not 0; out-of-range values fail like int32().
    bool flag32(int index) const;
    /// As flag32(), but any failure (Null, another kind, out of range, no such column) reads false.
    bool lenient_flag32(int index) const;

private:
    void check_index(int index) const;
    [[noreturn]] void throw_invalid_type(int index) const;
    sqlite3_stmt* statement_;
};

/// A prepared statement, finalised on every path when it goes out of scope.
class Statement {
public:
    Statement(SQLite::Database& connection, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;

    int parameter_count() const;
    void bind(int index, std::string_view text);
    void bind(int index, const std::string& text) { bind(index, std::string_view(text)); }
    void bind(int index, const char* text) { bind(index, std::string_view(text)); }
    void bind(int index, std::int32_t value) { bind(index, static_cast<std::int64_t>(value)); }
    void bind(int index, std::uint32_t value) { bind(index, static_cast<std::int64_t>(value)); }
    void bind(int index, std::int64_t value);
    void bind(int index, bool value) { bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    void bind(int index, double value);
    void bind(int index, std::nullopt_t);
    void bind_blob(int index, std::string_view bytes);
    template <class T>
    void bind(int index, const std::optional<T>& value) {
        if (value) bind(index, *value);
        else bind(index, std::nullopt);
    }

    /// Binds ?1, ?2, … in order; the count must match the statement's parameters.
    template <class... Params>
    void bind_all(const Params&... params) {
        check_parameter_count(static_cast<int>(sizeof...(Params)));
        int index = 0;
        (bind(++index, params), ...);
    }

    /// Steps once: true when a row is ready, false when the statement is done.
    bool step();
    /// Steps a statement that must not yield rows; answers the number of changed rows.
    int execute();
    Row row() const { return Row(statement_); }
    void reset();
    /// reset() and every parameter unbound.
    void clear();

private:
    void check_parameter_count(int given) const;
    [[noreturn]] void throw_last_error() const;
    sqlite3* connection_;
    sqlite3_stmt* statement_ = nullptr;
};

/// Statements prepared once for the life of one connection, keyed by their SQL text. Must not outlive
/// the connection.
class StatementCache {
public:
    explicit StatementCache(SQLite::Database& connection) : connection_(&connection) {}
    /// The statement for `sql`, cleared for new bindings; prepared on first use (throws Error).
    Statement& get(std::string_view sql);

private:
    SQLite::Database* connection_;
    std::vector<std::pair<std::string, std::unique_ptr<Statement>>> statements_;
};

}  // namespace pagora::db
