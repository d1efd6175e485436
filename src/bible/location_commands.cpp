
/*
 * Registers the commands that list, add, change and delete the locations of one project. Each
 * handler opens the project's database for the length of its call and passes the open connection
 * on to a shared entity operation; only the delete runs its own statement. The handlers keep
 * nothing between calls, so they can be called in any order.
 */
#include "bible/bible_commands.h"
#include "bible/entity_operations.h"
#include "database/access.h"
#include "database/connection.h"
#include "ipc/command.h"

using pagora::db::Location;
using pagora::db::open_existing_project_database;

namespace pagora::bible {

void register_location_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("get_all_locations", RunMode::within_call, {"projectId"}, [](Text project_id) {
        SQLite::Database db = open_existing_project_database(project_id);
        return select_all_locations(db);
    }));
    registry.add(ipc::command("add_location", RunMode::within_call, {"projectId", "name"}, [](Text project_id, Text name) {
        SQLite::Database db = open_existing_project_database(project_id);
        return insert_location_row(db, name);
    }));
    // The image is set by its own command.
    registry.add(ipc::command("update_location", RunMode::within_call,
                              {"projectId", ipc::flat_fields({"featured_image"})},
                              [](Text project_id, const ipc::Flat<Location>& location) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  update_location_row(db, location.record);
                              }));
    registry.add(ipc::command("delete_location", RunMode::within_call, {"projectId", "id"}, [](Text project_id, Text id) {
        SQLite::Database db = open_existing_project_database(project_id);
        // The statement names the locations table alone. What becomes of rows that refer to the
        // location is left to the schema, and an id without a row deletes nothing.
        db::execute(db, "DELETE FROM locations WHERE id = ?1", id);
    }));
}

}  // namespace pagora::bible
