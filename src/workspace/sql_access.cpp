/*
 * Runs one prepared statement per call and hands back column 0, inside guarded so that a database
 * failure leaves as an AppError. Savepoint brackets several such calls: its constructor opens the
 * savepoint, commit keeps the changes, and leaving the scope without a commit undoes them.
 */
#include "workspace/sql_access.h"

#include "database/sql_utils.h"

namespace pagora::workspace::sql {

namespace {

void bind_optional(db::Statement& statement, const std::optional<std::string>& param) {
    // With no value nothing is bound; SQLite reads a placeholder left unbound as NULL.
    if (param) statement.bind_all(*param);
}

}  // namespace

std::string single_text(SQLite::Database& connection, const char* query, const std::string& param) {
    return guarded([&] {
        db::Statement statement(connection, query);
        statement.bind_all(param);
        // Thrown inside guarded, so callers receive it as an AppError.
        if (!statement.step()) throw db::Error("Query returned no rows");
        return db::read_text_column0(statement.row());
    });
}

std::int64_t single_int(SQLite::Database& connection, const char* query, const std::optional<std::string>& param) {
    return guarded([&] {
        db::Statement statement(connection, query);
        bind_optional(statement, param);
        return db::query_count(statement);
    });
}

std::vector<std::string> text_list(SQLite::Database& connection, const char* query, const std::string& param) {
    return guarded([&] {
        db::Statement statement(connection, query);
        statement.bind_all(param);
        std::vector<std::string> out;
        while (statement.step()) out.push_back(db::read_text_column0(statement.row()));
        return out;
    });
}

std::vector<std::string> readable_text_list(SQLite::Database& connection, const char* query, const std::string& param) {
    return guarded([&] {
        db::Statement statement(connection, query);
        statement.bind_all(param);
        return db::query_string_list(statement);
    });
}

Savepoint::Savepoint(SQLite::Database& connection) : connection_(connection) {
    guarded([&] { connection_.exec("SAVEPOINT manuscript_change"); });
}

Savepoint::~Savepoint() {
    if (!open_) return;
    try {
        connection_.exec("ROLLBACK TO manuscript_change");
        // ROLLBACK TO undoes the changes but leaves the savepoint on SQLite's stack, so RELEASE
        // must follow to remove it.
        connection_.exec("RELEASE manuscript_change");
    } catch (const SQLite::Exception&) {
    }
}

void Savepoint::commit() {
    guarded([&] { connection_.exec("RELEASE manuscript_change"); });
    // Reached only when RELEASE succeeded; after a failure open_ stays true and the destructor
    // rolls back.
    open_ = false;
}

}  // namespace pagora::workspace::sql
