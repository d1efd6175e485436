
/*
 * Registers the commands that read, add, edit and delete knowledge entries. Entries are found by
 * the type and id of the entity they belong to, but edited and deleted by their own id. Each
 * handler opens the project's database for its one call, then uses a shared row operation or runs
 * a single statement.
 */
#include "bible/bible_commands.h"
#include "bible/entity_operations.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/story_rows.h"
#include "ipc/command.h"

using pagora::db::open_existing_project_database;

namespace pagora::bible {

void register_knowledge_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("get_knowledge_for_entity", RunMode::within_call, {"projectId", "entityType", "entityId"},
                              [](Text project_id, Text entity_type, Text entity_id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return select_knowledge_for_entity(db, entity_type, entity_id);
                              }));
    // The event id is plain text here, not an optional, so the insert is always handed one.
    registry.add(ipc::command("add_knowledge_entry", RunMode::within_call,
                              {"projectId", "entityType", "entityId", "eventId", "content"},
                              [](Text project_id, Text entity_type, Text entity_id, Text event_id, Text content) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return insert_knowledge_entry_row(db, entity_type, entity_id, event_id, content);
                              }));
    registry.add(ipc::command("update_knowledge_entry", RunMode::within_call, {"projectId", "id", "content"},
                              [](Text project_id, Text id, Text content) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // The SQL is built on the first call and reused by later ones.
                                  // Only the content can be edited; the entity and the event of an
                                  // entry stay as they were added.
                                  static const std::string update =
                                      db::knowledge_entry_columns().update("knowledge_entries", {"content"}).sql;
                                  // The id is bound first, then the values in the order of the
                                  // column list above, so a column added there needs its value at
                                  // the same place here.
                                  db::execute(db, update, id, content);
                              }));
    registry.add(ipc::command("delete_knowledge_entry", RunMode::within_call, {"projectId", "id"},
                              [](Text project_id, Text id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  db::execute(db, "DELETE FROM knowledge_entries WHERE id = ?1", id);
                              }));
}

}  // namespace pagora::bible
