/*
 * Registers the commands that read, add, edit and delete the messages of a chat group. Each
 * handler opens the project's database and runs its work inside with_error_text, so a database
 * failure reaches the page with the command's own wording. Reading, adding and deleting go through
 * the chat store, which keeps the group's updated_at in step with added and deleted messages;
 * editing runs its single statement here.
 */
#include "chat/chat_store.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "ipc/command.h"

using pagora::db::new_uuid;
using pagora::db::open_existing_project_database;

namespace pagora::chat {

void register_chat_message_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("get_chat_messages", RunMode::within_call, {"projectId", "groupId"},
                              [](Text project_id, Text group_id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // Messages come oldest first. A group without messages, or an
                                  // unknown group id, gives an empty list.
                                  return db::with_error_text("Failed to get chat messages: {}",
                                                             [&] { return load_chat_history(db, group_id); });
                              }));
    registry.add(ipc::command("add_chat_message", RunMode::within_call,
                              {"projectId", "groupId", "role", "content", "tokenCount"},
                              [](Text project_id, Text group_id, Text role, Text content,
                                 std::optional<std::int64_t> token_count) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return db::with_error_text("Failed to add chat message: {}", [&] {
                                      // The message id is made here, and the answer is the row as
                                      // stored, including columns filled in by the database. The
                                      // token count is optional and is passed on as it came.
                                      return insert_chat_message(db, new_uuid(), group_id, role, content,
                                                                 token_count);
                                  });
                              }));
    registry.add(ipc::command("update_chat_message_content", RunMode::within_call,
                              {"projectId", "messageId", "content"},
                              [](Text project_id, Text message_id, Text content) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  db::with_error_text("Failed to update message: {}", [&] {
                                      // Sets the content and nothing else: the statement leaves
                                      // token_count and the message's place in the history as they
                                      // were, and does not renew the group's updated_at, so the
                                      // group list keeps its order. An unknown id changes no row
                                      // and raises no error.
                                      db::run(db, "UPDATE chat_messages SET content = ?2 WHERE id = ?1", message_id,
                                              content);
                                  });
                              }));
    registry.add(ipc::command("delete_messages_from", RunMode::within_call,
                              {"projectId", "groupId", "fromMessageId"},
                              [](Text project_id, Text group_id, Text from_message_id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return db::with_error_text("Failed to delete messages: {}", [&] {
                                      // The named message is deleted along with those after it,
                                      // and the answer is the number of deleted messages. The
                                      // message has to belong to the given group, because the
                                      // store looks it up by both ids.
                                      return delete_messages_from(db, group_id, from_message_id);
                                  });
                              }));
}

}  // namespace pagora::chat
