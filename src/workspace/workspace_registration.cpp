#include <optional>
#include <string>
#include <vector>

#include "database/connection.h"
#include "database/project_layout.h"
#include "ipc/command.h"
#include "workspace/book_covers.h"
#include "workspace/manuscript_search.h"
#include "workspace/note_commands.h"
#include "workspace/scene_files.h"
#include "workspace/scene_reconciliation.h"
#include "workspace/outline_preview.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace {

namespace {

using ipc::RunMode;
using Ids = std::vector<std::string>;
using Text = std::string;
using OptionalText = std::optional<std::string>;

/// The command's own connection and the project's working directory.
struct Project {
    SQLite::Database conn;
    Root root;
};

Project open_project(const std::string& project_id) {
    SQLite::Database conn = open_existing_project_database(project_id);
    return Project{std::move(conn), project_dir(project_id)};
}

SQLite::Database open_db(const std::string& project_id) { return open_existing_project_database(project_id); }

void register_book_commands(ipc::Registry& registry) {
    registry.add(ipc::command("get_workspace_data", RunMode::within_call, {"projectId"}, [](const Text& project) {
        SQLite::Database conn = open_db(project);
        return get_workspace_data(conn);
    }));
    registry.add(ipc::command("add_book", RunMode::within_call, {"projectId", "name"},
                              [](const Text& project, const Text& name) {
                                  Project open = open_project(project);
                                  return add_book(open.conn, open.root, name);
                              }));
    registry.add(ipc::command("insert_book_at", RunMode::within_call, {"projectId", "name", "position"},
                              [](const Text& project, const Text& name, std::int32_t position) {
                                  Project open = open_project(project);
                                  return insert_book_at(open.conn, open.root, name, position);
                              }));
    registry.add(ipc::command(
        "update_book", RunMode::within_call, {"projectId", "id", "name", "status", "synopsis", "concept", "blurb"},
        [](const Text& project, const Text& id, const Text& name, const Text& status, const Text& synopsis,
           const Text& concept_text, const Text& blurb) {
            SQLite::Database conn = open_db(project);
            update_book_fields(conn, id, name, status, synopsis, concept_text, blurb);
        }));
    registry.add(ipc::command("delete_book", RunMode::within_call, {"projectId", "id"},
                              [](const Text& project, const Text& id) {
                                  Project open = open_project(project);
                                  delete_book(open.conn, open.root, id);
                              }));
    registry.add(ipc::command("duplicate_book", RunMode::within_call, {"projectId", "sourceId"},
                              [](const Text& project, const Text& source) {
                                  Project open = open_project(project);
                                  return duplicate_book(open.conn, open.root, source);
                              }));
    registry.add(ipc::command("reorder_books", RunMode::within_call, {"projectId", "bookIds"},
                              [](const Text& project, const Ids& ids) {
                                  SQLite::Database conn = open_db(project);
                                  reorder_books(conn, ids);
                              }));
}

void register_chapter_commands(ipc::Registry& registry) {
    registry.add(ipc::command("add_chapter", RunMode::within_call, {"projectId", "bookId", "name"},
                              [](const Text& project, const Text& book, const Text& name) {
                                  Project open = open_project(project);
                                  return add_chapter(open.conn, open.root, book, name);
                              }));
    registry.add(ipc::command("insert_chapter_at", RunMode::within_call, {"projectId", "bookId", "name", "position"},
                              [](const Text& project, const Text& book, const Text& name, std::int32_t position) {
                                  Project open = open_project(project);
                                  return insert_chapter_at(open.conn, open.root, book, name, position);
                              }));
    registry.add(ipc::command("update_chapter", RunMode::within_call, {"projectId", "id", "name", "summary"},
                              [](const Text& project, const Text& id, const Text& name, const Text& summary) {
                                  SQLite::Database conn = open_db(project);
                                  update_chapter(conn, id, name, summary);
                              }));
    registry.add(ipc::command("delete_chapter", RunMode::within_call, {"projectId", "id", "bookId"},
                              [](const Text& project, const Text& id, const Text& book) {
                                  Project open = open_project(project);
                                  delete_chapter(open.conn, open.root, id, book);
                              }));
    registry.add(ipc::command("duplicate_chapter", RunMode::within_call, {"projectId", "sourceId"},
                              [](const Text& project, const Text& source) {
                                  Project open = open_project(project);
                                  return duplicate_chapter(open.conn, open.root, source);
                              }));
    registry.add(ipc::command("reorder_chapters", RunMode::within_call, {"projectId", "chapterIds"},
                              [](const Text& project, const Ids& ids) {
                                  SQLite::Database conn = open_db(project);
                                  reorder_chapters(conn, ids);
                              }));
}

void register_scene_commands(ipc::Registry& registry) {
    registry.add(ipc::command("add_scene", RunMode::within_call, {"projectId", "chapterId"},
                              [](const Text& project, const Text& chapter) {
                                  Project open = open_project(project);
                                  return add_scene(open.conn, open.root, chapter);
                              }));
    registry.add(ipc::command("insert_scene_at", RunMode::within_call, {"projectId", "chapterId", "position"},
                              [](const Text& project, const Text& chapter, std::int32_t position) {
                                  Project open = open_project(project);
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
            SQLite::Database conn = open_db(project);
            update_scene_fields(conn, id,
                                SceneFields{synopsis, outline_notes, pov_character_id, location_id, event_id,
                                            event_position, scene_type, character_ids, item_ids, tags});
        }));
    registry.add(ipc::command("update_scene_status", RunMode::within_call, {"projectId", "id", "status"},
                              [](const Text& project, const Text& id, const Text& status) {
                                  SQLite::Database conn = open_db(project);
                                  update_scene_status(conn, id, status);
                              }));
    registry.add(ipc::command("set_synopsis_stale", RunMode::within_call, {"projectId", "id", "stale"},
                              [](const Text& project, const Text& id, bool stale) {
                                  SQLite::Database conn = open_db(project);
                                  set_synopsis_stale(conn, id, stale);
                              }));
    registry.add(ipc::command("delete_scene", RunMode::within_call, {"projectId", "id", "chapterId"},
                              [](const Text& project, const Text& id, const Text& chapter) {
                                  Project open = open_project(project);
                                  delete_scene(open.conn, open.root, id, chapter);
                              }));
    registry.add(ipc::command("duplicate_scene", RunMode::within_call, {"projectId", "sourceId"},
                              [](const Text& project, const Text& source) {
                                  Project open = open_project(project);
                                  return duplicate_scene(open.conn, open.root, source);
                              }));
    registry.add(ipc::command("reorder_scenes", RunMode::within_call, {"projectId", "sceneIds"},
                              [](const Text& project, const Ids& ids) {
                                  SQLite::Database conn = open_db(project);
                                  reorder_scenes(conn, ids);
                              }));
    registry.add(ipc::command("move_scene", RunMode::within_call,
                              {"projectId", "sceneId", "targetChapterId", "position"},
                              [](const Text& project, const Text& scene, const Text& target, std::int32_t position) {
                                  SQLite::Database conn = open_db(project);
                                  move_scene(conn, scene, target, position);
                              }));
}

}  // namespace

void register_workspace_commands(ipc::Registry& registry) {
    register_book_commands(registry);
    register_chapter_commands(registry);
    register_scene_commands(registry);
    register_scene_file_commands(registry);
    register_search_commands(registry);
    register_reconciliation_commands(registry);
    register_cover_commands(registry);
    register_book_note_commands(registry);
    register_reader_note_commands(registry);
    register_outline_preview_commands(registry);
}

}  // namespace pagora::workspace
