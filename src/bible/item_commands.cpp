
/*
 * Registers the commands that list, add, change and delete the items of one project. Each handler
 * opens that project's database for the single call and closes it on return, so no connection or
 * other state is shared between calls. Reading and writing rows is left to the shared entity
 * operations, except for the delete, which is one statement here. The names in braces line up in
 * order with the handler's parameters.
 */
#include "bible/bible_commands.h"
#include "bible/entity_operations.h"
#include "database/access.h"
#include "database/connection.h"
#include "ipc/command.h"

using pagora::db::Item;
using pagora::db::open_existing_project_database;

namespace pagora::bible {

void register_item_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("get_all_items", RunMode::within_call, {"projectId"}, [](Text project_id) {
        SQLite::Database db = open_existing_project_database(project_id);
        return select_all_items(db);
    }));
    registry.add(ipc::command("add_item", RunMode::within_call, {"projectId", "name"}, [](Text project_id, Text name) {
        SQLite::Database db = open_existing_project_database(project_id);
        return insert_item_row(db, name);
    }));
    // The image is set by its own command.
    registry.add(ipc::command("update_item", RunMode::within_call, {"projectId", ipc::flat_fields({"featured_image"})},
                              [](Text project_id, const ipc::Flat<Item>& item) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  update_item_row(db, item.record);
                              }));
    registry.add(ipc::command("delete_item", RunMode::within_call, {"projectId", "id"}, [](Text project_id, Text id) {
        SQLite::Database db = open_existing_project_database(project_id);
        // SQLite counts a DELETE that matches no row as a success, so the statement itself does
        // not report an unknown id.
        db::execute(db, "DELETE FROM items WHERE id = ?1", id);
    }));
}

}  // namespace pagora::bible
