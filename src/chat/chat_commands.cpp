/*
 * Registers the commands that list, create, rename and delete a project's chat groups, then calls
 * on the message commands, so one call sets up both sets. Each handler opens its own connection
 * for the given project and drops it on return. The SQL runs inside with_error_text, which words
 * its failures per command; opening the database happens outside it and keeps its own error.
 */
#include "chat/chat_store.h"
#include "database/access.h"
#include "database/chat_rows.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "ipc/command.h"

using pagora::db::new_uuid;
using pagora::db::open_existing_project_database;

namespace pagora::chat {

void register_chat_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("list_chat_groups", RunMode::within_call, {"projectId"}, [](Text project_id) {
        SQLite::Database db = open_existing_project_database(project_id);
        return db::with_error_text("Failed to list chat groups: {}", [&] {
            // Newest activity first: adding or deleting messages through the chat store also
            // renews updated_at, so such a group moves to the front.
            return db::collect(db, "SELECT " + db::chat_group_columns().list() +
                                       " FROM chat_groups ORDER BY updated_at DESC",
                               db::row_to_chat_group);
        });
    }));
    registry.add(ipc::command("create_chat_group", RunMode::within_call, {"projectId", "name", "category"},
                              [](Text project_id, Text name, Text category) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return db::with_error_text("Failed to create chat group: {}", [&] {
                                      // The id is made here, not by the database, so the new row
                                      // can be read back by it.
                                      std::string id = new_uuid();
                                      db::run(db, "INSERT INTO chat_groups (id, name, category) VALUES (?1, ?2, ?3)",
                                              id, name, category);
                                      // Columns that the INSERT leaves out, such as updated_at,
                                      // are filled in by the database; reading the row back
                                      // returns them as stored.
                                      return db::single(db,
                                                        "SELECT " + db::chat_group_columns().list() +
                                                            " FROM chat_groups WHERE id = ?1",
                                                        db::row_to_chat_group, id);
                                  });
                              }));
    registry.add(ipc::command("update_chat_group", RunMode::within_call, {"projectId", "id", "name"},
                              [](Text project_id, Text id, Text name) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  db::with_error_text("Failed to update chat group: {}", [&] {
                                      // Writes the same UTC text format as the chat store's touch
                                      // statement, so that sorting the text sorts by time. An
                                      // unknown id matches no row and the command still succeeds.
                                      db::run(db,
                                              "UPDATE chat_groups SET name = ?2, updated_at = "
                                              "strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                                              id, name);
                                  });
                              }));
    registry.add(ipc::command("delete_chat_group", RunMode::within_call, {"projectId", "id"},
                              [](Text project_id, Text id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  db::with_error_text("Failed to delete chat group: {}", [&] {
                                      // The statement names chat_groups alone, so what becomes of
                                      // the group's messages rests on the schema. The count of
                                      // deleted rows is dropped: an unknown id ends like a
                                      // successful delete.
                                      execute_with_id(db, "DELETE FROM chat_groups WHERE id = ?1", id);
                                  });
                              }));
    register_chat_message_commands(registry);
}

}  // namespace pagora::chat
