
/*
 * Registers the commands that list, add, update and delete the characters of a project. A handler
 * opens the project's database for its own call and the connection closes when the handler
 * returns, so nothing is shared between calls.
 */
#include "bible/bible_commands.h"
#include "bible/entity_operations.h"
#include "database/access.h"
#include "database/connection.h"
#include "ipc/command.h"

using pagora::db::Character;
using pagora::db::open_existing_project_database;

namespace pagora::bible {

void register_character_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("get_all_characters", RunMode::within_call, {"projectId"}, [](Text project_id) {
        SQLite::Database db = open_existing_project_database(project_id);
        return select_all_characters(db);
    }));
    // The names in the list stand in the same order as the handler's parameters, so the two have
    // to change together.
    registry.add(ipc::command("add_character", RunMode::within_call, {"projectId", "name", "role"},
                              [](Text project_id, Text name, Text role) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return insert_character_row(db, name, role);
                              }));
    // The image is set by its own command.
    registry.add(ipc::command("update_character", RunMode::within_call,
                              {"projectId", ipc::flat_fields({"featured_image"})},
                              [](Text project_id, const ipc::Flat<Character>& character) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // The whole record is written, not a difference: a caller that
                                  // changes one field must send the others with their current
                                  // values, or those are overwritten.
                                  update_character_row(db, character.record);
                              }));
    registry.add(ipc::command("delete_character", RunMode::within_call, {"projectId", "id"}, [](Text project_id, Text id) {
        SQLite::Database db = open_existing_project_database(project_id);
        // The id is bound as a parameter and never joined into the SQL text. An id that matches no
        // row deletes nothing.
        db::execute(db, "DELETE FROM characters WHERE id = ?1", id);
    }));
}

}  // namespace pagora::bible
