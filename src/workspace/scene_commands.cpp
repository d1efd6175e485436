#include "base/app_error.h"
#include "base/best_effort.h"
#include "database/access.h"
#include "database/connection.h"
#include "ipc/command.h"
#include "workspace/book_lock.h"
#include "workspace/command_project.h"
#include "workspace/manuscript_paths.h"
#include "workspace/workspace_commands.h"

using pagora::base::best_effort;
using pagora::db::open_existing_project_database;

namespace pagora::workspace {

namespace {

Scene with_file(const Root& root, Scene made) {
    ensure_manuscript_file(root, made.manuscript_path);
    return made;
}

}  // namespace

Scene add_scene(SQLite::Database& conn, const Root& root, const std::string& chapter_id) {
    ensure_chapter_book_editable(conn, chapter_id);
    return with_file(root, insert_scene_row(conn, chapter_id));
}

Scene insert_scene_at(SQLite::Database& conn, const Root& root, const std::string& chapter_id, std::int32_t position) {
    ensure_chapter_book_editable(conn, chapter_id);
    return with_file(root, insert_scene_row_at(conn, chapter_id, position));
}

void update_scene_fields(SQLite::Database& conn, const std::string& id, const SceneFields& fields) {
    ensure_scene_book_editable(conn, id);
    update_scene_row(conn, id, fields);
}

void update_scene_status(SQLite::Database& conn, const std::string& id, const std::string& status) {
    ensure_scene_book_editable(conn, id);
    db::Transaction change(conn);
    update_scene_status_row(conn, id, status);
    if (status == "clean") set_synopsis_stale_row(conn, id, false);
    change.commit();
}

void set_synopsis_stale(SQLite::Database& conn, const std::string& id, bool stale) {
    set_synopsis_stale_row(conn, id, stale);
}

namespace {

std::function<void(const Root&, const std::vector<std::string>&)>& scene_deleted_hook() {
    static std::function<void(const Root&, const std::vector<std::string>&)> hook;
    return hook;
}

}  // namespace

void set_scene_deleted_hook(std::function<void(const Root&, const std::vector<std::string>&)> hook) {
    scene_deleted_hook() = std::move(hook);
}

void delete_scene(SQLite::Database& conn, const Root& root, const std::string& id, const std::string& chapter_id) {
    // The lock and the last-scene rule are those of the scene's own chapter, which must be the one given.
    require_scene_in_chapter(conn, id, chapter_id);
    ensure_chapter_book_editable(conn, chapter_id);
    std::vector<std::string> paths = scene_manuscript_paths(conn, id);
    delete_scene_row(conn, id, chapter_id);
    delete_manuscript_files(root, paths);
    if (scene_deleted_hook()) {
        best_effort("run the scene-deleted hook", [&] {
            scene_deleted_hook()(root, paths);
        });
    }
}

Scene duplicate_scene(SQLite::Database& conn, const Root& root, const std::string& source_id) {
    ensure_scene_book_editable(conn, source_id);
    db::Transaction change(conn);
    auto [chapter_id, position] = db::query_one(
        conn, "SELECT chapter_id, sort_order FROM scenes WHERE id = ?1",
        [](const db::Row& row) { return std::pair{row.text(0), row.int32(1)}; }, source_id);
    Scene scene = insert_scene_row_at(conn, chapter_id, position + 1);
    change.commit();
    return with_file(root, scene);
}

void reorder_scenes(SQLite::Database& conn, const std::vector<std::string>& scene_ids) {
    set_scene_sort_order(conn, scene_ids);
}

void move_scene(SQLite::Database& conn, const std::string& scene_id, const std::string& target_chapter_id,
                std::int32_t position) {
    ensure_scene_book_editable(conn, scene_id);
    move_scene_row(conn, scene_id, target_chapter_id, position);
}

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
            update_scene_fields(conn, id,
                                SceneFields{synopsis, outline_notes, pov_character_id, location_id, event_id,
                                            event_position, scene_type, character_ids, item_ids, tags});
        }));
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
    registry.add(ipc::command("reorder_scenes", RunMode::within_call, {"projectId", "sceneIds"},
                              [](const Text& project, const Ids& ids) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  reorder_scenes(conn, ids);
                              }));
    registry.add(ipc::command("move_scene", RunMode::within_call,
                              {"projectId", "sceneId", "targetChapterId", "position"},
                              [](const Text& project, const Text& scene, const Text& target, std::int32_t position) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  move_scene(conn, scene, target, position);
                              }));
}

}  // namespace pagora::workspace
