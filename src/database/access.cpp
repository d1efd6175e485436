/*
 * Groups database changes into units that take effect whole or not at all, and escapes text for
 * LIKE patterns. A transaction opens in its constructor, and its destructor undoes it unless
 * commit succeeded, so an exception on the way needs no handling of its own.
 */
#include "database/access.h"
#include "base/best_effort.h"

#include <atomic>

#include <sqlite3.h>

#include "database/sql_utils.h"

using pagora::base::best_effort;

namespace pagora::db {

void reorder_by_list(SQLite::Database& connection, std::string_view update_sql, const std::vector<std::string>& ids) {
    Transaction transaction(connection);
    database_errors([&] {
        Statement statement(connection, update_sql);
        for (std::size_t index = 0; index < ids.size(); ++index) {
            // A prepared statement must be reset before it can be bound and run again.
            statement.reset();
            statement.bind_all(ids[index], static_cast<std::int32_t>(index));
            statement.execute();
        }
    });
    transaction.commit();
}

std::string escape_like(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The backslash is escaped too, or it would escape the character after it: 50%_a becomes
        // 50\%\_a.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string like_contains(std::string_view text) { return "%" + escape_like(text) + "%"; }

Transaction::Transaction(SQLite::Database& connection)
    : connection_(connection), outermost_(sqlite3_get_autocommit(connection.getHandle()) != 0) {
    static std::atomic<unsigned> counter{0};
    // The counter gives nested savepoints different names, so each one rolls back or releases its
    // own.
    if (!outermost_) savepoint_ = "command_" + std::to_string(counter++);
    database_errors([&] { run_batch(connection_, outermost_ ? "BEGIN IMMEDIATE" : "SAVEPOINT " + savepoint_); });
}

Transaction::~Transaction() {
    if (!open_) return;
    best_effort("roll back the unfinished transaction", [&] {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, hence the RELEASE after
        // it.
        run_batch(connection_, outermost_ ? "ROLLBACK" : "ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
    });
}

void Transaction::commit() {
    database_errors([&] { run_batch(connection_, outermost_ ? "COMMIT" : "RELEASE " + savepoint_); });
    // Reached only when the commit did not throw; otherwise the destructor still rolls back.
    open_ = false;
}

}  // namespace pagora::db
