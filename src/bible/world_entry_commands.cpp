
/*
 * Registers the IPC commands that list, add, update and delete the world entries of a project.
 * Each handler opens the project's database from the project id for its own call and passes the
 * work to a row operation or a single statement. The connection closes when the handler returns,
 * so the commands share no state and need no order among themselves.
 */
#include "base/app_error.h"
#include "bible/bible_commands.h"
#include "bible/entity_images.h"
#include "bible/entity_operations.h"
#include "database/access.h"
#include "database/connection.h"
#include "ipc/command.h"

using pagora::db::WorldEntry;
using pagora::db::open_existing_project_database;

namespace pagora::bible {

void register_world_entry_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("get_all_world_entries", RunMode::within_call, {"projectId"}, [](Text project_id) {
        SQLite::Database db = open_existing_project_database(project_id);
        return select_all_world_entries(db);
    }));
    registry.add(ipc::command("add_world_entry", RunMode::within_call, {"projectId", "name", "category"},
                              [](Text project_id, Text name, Text category) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return insert_world_entry_row(db, name, category);
                              }));
    registry.add(ipc::command(
        "update_world_entry", RunMode::within_call, {"projectId", ipc::flat_fields()},
        [](Text project_id, const ipc::Flat<WorldEntry>& entry) {
            // The image path is stored in the project and later resolved against the working directory.
            if (!is_entity_image_path(entry.record.featured_image)) {
                throw AppError::invalid("Image path must be inside assets/entities/: " + entry.record.featured_image);
            }
            // Opened only after the path check, so a rejected image path leaves the database
            // untouched.
            SQLite::Database db = open_existing_project_database(project_id);
            update_world_entry_row(db, entry.record);
        }));
    registry.add(ipc::command("delete_world_entry", RunMode::within_call, {"projectId", "id"}, [](Text project_id, Text id) {
        SQLite::Database db = open_existing_project_database(project_id);
        // The id is bound as ?1 and not spliced into the text, so quotes in it cannot change the
        // statement. An id that matches no row deletes nothing.
        db::execute(db, "DELETE FROM world_entries WHERE id = ?1", id);
    }));
}

}  // namespace pagora::bible
