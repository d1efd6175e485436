/*
 * Exposes the project's memories as commands to list, add, update and delete them. Each handler
 * opens the project's database, makes one call into the memory store and closes the connection on
 * return. The handlers wrap no errors, because the store's row operations already throw an
 * AppError with its text.
 */
#include "chat/memory_store.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "ipc/command.h"

using pagora::db::new_uuid;
using pagora::db::open_existing_project_database;

namespace pagora::chat {

void register_memory_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("list_project_memories", RunMode::within_call, {"projectId"}, [](Text project_id) {
        SQLite::Database db = open_existing_project_database(project_id);
        return list_project_memory_rows(db);
    }));
    registry.add(ipc::command("add_project_memory", RunMode::within_call,
                              {"projectId", "category", "content", "sourceGroupId"},
                              [](Text project_id, Text category, Text content, std::optional<std::string> source) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // The id is made here and not by the caller, who learns it from
                                  // the returned row and needs it for later updates and deletes.
                                  return insert_project_memory(db, new_uuid(), category, content, source);
                              }));
    registry.add(ipc::command("update_project_memory", RunMode::within_call, {"projectId", "id", "category", "content"},
                              [](Text project_id, Text id, Text category, Text content) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // Category and content are both overwritten, so a caller
                                  // changing one has to send the other's current value too.
                                  update_project_memory_row(db, id, category, content);
                              }));
    registry.add(ipc::command("delete_project_memory", RunMode::within_call, {"projectId", "id"},
                              [](Text project_id, Text id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  delete_project_memory_row(db, id);
                              }));
}

}  // namespace pagora::chat
