/*
 * Holds the SQL for chat messages and their effect on the group they belong to. Adding and
 * deleting messages each change two tables, so they run in a RawTransaction that makes the message
 * change and the group's new updated_at land together or not at all. The functions work on the
 * caller's connection and may be called with a transaction already open. Database errors pass
 * through unworded, for the callers to phrase.
 */
#include "chat/chat_store.h"
#include "base/best_effort.h"

#include <sqlite3.h>

#include "database/access.h"
#include "database/chat_rows.h"

using pagora::base::AnyFailure;
using pagora::base::best_effort;
using pagora::db::ChatMessage;

namespace pagora::chat {
namespace {

constexpr std::string_view touch_group_sql =
    "UPDATE chat_groups SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1";

// The condition is pasted into the SQL as it stands, so it must be fixed text with placeholders;
// values are bound separately. The column list belongs with row_to_chat_message, which reads the
// rows.
std::string message_select(std::string_view where) {
    return "SELECT " + db::chat_message_columns().list() + " FROM chat_messages " + std::string(where);
}

/// One unit of statements whose failures stay database errors for the caller to word: BEGIN
/// IMMEDIATE on a connection in autocommit mode, a savepoint inside an open transaction.
class RawTransaction {
public:
    // A nonzero autocommit state means that no transaction is open; SQLite refuses a BEGIN inside
    // another, hence the savepoint. If the opening statement throws, the destructor does not run,
    // and there is nothing to undo.
    explicit RawTransaction(SQLite::Database& connection)
        : connection_(connection), outermost_(sqlite3_get_autocommit(connection.getHandle()) != 0) {
        db::run(connection_, outermost_ ? "BEGIN IMMEDIATE" : "SAVEPOINT chat_store");
    }
    ~RawTransaction() {
        if (!open_) return;
        // This may run while another exception is unwinding, when a second one leaving the
        // destructor would end the program.
        best_effort<AnyFailure>("roll back the chat store transaction", [&] {
            if (outermost_) {
                db::run(connection_, "ROLLBACK");
            } else {
                db::run(connection_, "ROLLBACK TO chat_store");
                // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE
                // removes it, and the outer transaction stays open.
                db::run(connection_, "RELEASE chat_store");
            }
        });
    }
    RawTransaction(const RawTransaction&) = delete;
    RawTransaction& operator=(const RawTransaction&) = delete;
    void commit() {
        db::run(connection_, outermost_ ? "COMMIT" : "RELEASE chat_store");
        // Cleared after the statement has succeeded, so a failed COMMIT is still rolled back by
        // the destructor. Inside an outer transaction, the work becomes final when that one
        // commits.
        open_ = false;
    }

private:
    SQLite::Database& connection_;
    bool outermost_;
    bool open_ = true;
};

}  // namespace

int execute_with_id(SQLite::Database& connection, std::string_view sql, std::string_view id) {
    return db::run(connection, sql, id);
}

std::vector<ChatMessage> load_chat_history(SQLite::Database& connection, std::string_view group_id) {
    return db::collect(connection, message_select("WHERE group_id = ?1 ORDER BY created_at ASC"),
                       db::row_to_chat_message, group_id);
}

ChatMessage insert_chat_message(SQLite::Database& connection, std::string_view id, std::string_view group_id,
                                std::string_view role, std::string_view content,
                                std::optional<std::int64_t> token_count) {
    RawTransaction transaction(connection);
    db::run(connection,
            "INSERT INTO chat_messages (id, group_id, role, content, token_count) VALUES (?1, ?2, ?3, ?4, ?5)", id,
            group_id, role, content, token_count);
    execute_with_id(connection, touch_group_sql, group_id);
    // Read before the commit, so a failure here undoes the insert as well.
    ChatMessage stored = db::single(connection, message_select("WHERE id = ?1"), db::row_to_chat_message, id);
    transaction.commit();
    return stored;
}

std::optional<std::string> chat_group_name(SQLite::Database& connection, std::string_view group_id) {
    // The optional covers an id that matches no group.
    return db::first(connection, "SELECT name FROM chat_groups WHERE id = ?1",
                     [](const db::Row& row) { return row.text(0); }, group_id);
}

int delete_messages_from(SQLite::Database& connection, std::string_view group_id, std::string_view from_message_id) {
    struct Cut {
        std::string created_at;
        std::int64_t rowid;
    };
    RawTransaction transaction(connection);
    // Matching both ids keeps a message of another group from serving as the cut.
    Cut cut = db::single(
        connection, "SELECT created_at, rowid FROM chat_messages WHERE id = ?1 AND group_id = ?2",
        [](const db::Row& row) { return Cut{row.text(0), row.int64(1)}; }, from_message_id, group_id);
    // Rowid breaks ties between equal times. With rows 5 at 10:00 and 6, 7 at 10:01, a cut at row
    // 7 deletes 7 and keeps 6, although both have the same time; a cut at 6 deletes both.
    int deleted = db::run(connection,
                          "DELETE FROM chat_messages WHERE group_id = ?1 AND "
                          "(created_at > ?2 OR (created_at = ?2 AND rowid >= ?3))",
                          group_id, cut.created_at, cut.rowid);
    execute_with_id(connection, touch_group_sql, group_id);
    transaction.commit();
    return deleted;
}

}  // namespace pagora::chat
