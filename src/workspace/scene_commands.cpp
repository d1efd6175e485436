/*
 * Binds the scene commands to the workspace functions that do the work, adding no scene logic of
 * its own. Handlers for adding, inserting, deleting and duplicating use open_command_project,
 * because those functions take the project folder as well as the connection. The others open just
 * the database. Whatever a handler opens is local to that call and is released when it ends, even
 * by an exception.
 */
#include "database/connection.h"
#include "ipc/command.h"
#include "workspace/command_project.h"
#include "workspace/workspace_commands.h"

using pagora::db::open_existing_project_database;

namespace pagora::workspace {

// Inside the lambdas, names such as add_scene call the workspace functions, while the quoted names
// are what callers of the registry use.
void register_scene_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = std::string;
    using Ids = std::vector<std::string>;
    using OptionalText = std::optional<std::string>;
    registry.add(ipc::command("add_scene", RunMode::within_call, {"projectId", "chapterId"},
                              [](const Text& project, const Text& chapter) {
                                  CommandProject open = open_command_project(project);
                                  return add_scene(open.conn, open.root, chapter);
                              }));
    // The position is a signed 32-bit number and reaches insert_scene_at unchanged, so a value of
    // 0 or below is not altered on the way.
    registry.add(ipc::command("insert_scene_at", RunMode::within_call, {"projectId", "chapterId", "position"},
                              [](const Text& project, const Text& chapter, std::int32_t position) {
                                  CommandProject open = open_command_project(project);
                                  return insert_scene_at(open.conn, open.root, chapter, position);
                              }));
    registry.add(ipc::command(
        "update_scene", RunMode::within_call,
        {"projectId", "id", "synopsis", "outlineNotes", "povCharacterId", "locationId", "eventId", "eventPosition",
         "sceneType", "characterIds", "itemIds", "tags"},
        [](const Text& project, const Text& id, const Text& synopsis, const Text& outline_notes,
           const OptionalText& pov_character_id, const OptionalText& location_id, const OptionalText& event_id,
           const Text& event_position, const Text& scene_type, const Text& character_ids, const Text& item_ids,
           const Text& tags) {
            SQLite::Database conn = open_existing_project_database(project);
            // SceneFields is filled by place with ten values, seven plain strings and three
            // optionals in the middle. Swapping two strings, or two of the optional ids, compiles
            // and stores values under the wrong field, so keep this order in step with the struct.
            // Character and item ids each travel as one string, unlike the list reorder_scenes
            // takes.
            update_scene_fields(conn, id,
                                SceneFields{synopsis, outline_notes, pov_character_id, location_id, event_id,
                                            event_position, scene_type, character_ids, item_ids, tags});
        }));
    // Status and the stale mark are not part of SceneFields, so update_scene does not carry them;
    // each has a command of its own.
    registry.add(ipc::command("update_scene_status", RunMode::within_call, {"projectId", "id", "status"},
                              [](const Text& project, const Text& id, const Text& status) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  update_scene_status(conn, id, status);
                              }));
    registry.add(ipc::command("set_synopsis_stale", RunMode::within_call, {"projectId", "id", "stale"},
                              [](const Text& project, const Text& id, bool stale) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  set_synopsis_stale(conn, id, stale);
                              }));
    // Both ids are strings, and the scene's comes before the chapter's; the reverse order would
    // compile too.
    registry.add(ipc::command("delete_scene", RunMode::within_call, {"projectId", "id", "chapterId"},
                              [](const Text& project, const Text& id, const Text& chapter) {
                                  CommandProject open = open_command_project(project);
                                  delete_scene(open.conn, open.root, id, chapter);
                              }));
    registry.add(ipc::command("duplicate_scene", RunMode::within_call, {"projectId", "sourceId"},
                              [](const Text& project, const Text& source) {
                                  CommandProject open = open_command_project(project);
                                  return duplicate_scene(open.conn, open.root, source);
                              }));
    // The ids arrive as a list whose order is kept all the way to the call.
    registry.add(ipc::command("reorder_scenes", RunMode::within_call, {"projectId", "sceneIds"},
                              [](const Text& project, const Ids& ids) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  reorder_scenes(conn, ids);
                              }));
    // Only the target chapter is named, not the one the scene leaves. The call gets a connection
    // but no project folder, unlike delete_scene.
    registry.add(ipc::command("move_scene", RunMode::within_call,
                              {"projectId", "sceneId", "targetChapterId", "position"},
                              [](const Text& project, const Text& scene, const Text& target, std::int32_t position) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  move_scene(conn, scene, target, position);
                              }));
}

}  // namespace pagora::workspace
