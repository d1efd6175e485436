
#include "base/app_error.h"
#include "bible/bible_commands.h"
#include "bible/entity_images.h"
#include "bible/entity_operations.h"
#include "database/access.h"
#include "database/connection.h"
#include "ipc/command.h"

namespace pagora {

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
        "update_world_entry", RunMode::within_call, {"projectId", "id", "name", "category", "content", "featuredImage"},
        [](Text project_id, Text id, Text name, Text category, Text content, Text featured_image) {
            // The image path is stored in the project and later resolved against the working directory.
            if (!is_entity_image_path(featured_image)) {
                throw AppError::invalid("Image path must be inside assets/entities/: " + featured_image);
            }
            SQLite::Database db = open_existing_project_database(project_id);
            update_world_entry_row(db, WorldEntry{id, name, category, content, featured_image});
        }));
    registry.add(ipc::command("delete_world_entry", RunMode::within_call, {"projectId", "id"}, [](Text project_id, Text id) {
        SQLite::Database db = open_existing_project_database(project_id);
        db::execute(db, "DELETE FROM world_entries WHERE id = ?1", id);
    }));
}

}  // namespace pagora
