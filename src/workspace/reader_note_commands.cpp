/*
 * Binds the reader-note commands to the note queries: a call opens the project's database, runs
 * one query function on it and ends. The handlers capture nothing, so calls share no state beyond
 * the database itself. Each connection is a local that closes when its handler returns or throws,
 * and a returned result is formed before that.
 */
#include <cstdint>

#include "database/connection.h"
#include "database/notes_queries.h"
#include "ipc/command.h"
#include "workspace/note_commands.h"

using pagora::db::ReaderNote;
using pagora::db::open_existing_project_database;

namespace pagora::workspace {

// Names in the braces pair with lambda parameters by place, so a new argument must be put at the
// same position in both lists.
void register_reader_note_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = std::string;
    registry.add(ipc::command("get_notes_for_scene", RunMode::within_call, {"projectId", "sceneId"},
                              [](const Text& project, const Text& scene) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  return db::select_notes_for_scene(conn, scene);
                              }));
    registry.add(ipc::command("get_notes_for_book", RunMode::within_call, {"projectId", "bookId"},
                              [](const Text& project, const Text& book) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  return db::select_notes_for_book(conn, book);
                              }));
    registry.add(ipc::command(
        "add_reader_note", RunMode::within_call,
        {"projectId", "sceneId", "noteType", "color", "content", "anchorText", "anchorOffset", "anchorLength"},
        [](const Text& project, const Text& scene, const Text& note_type, const Text& color, const Text& content,
           const Text& anchor_text, std::int32_t anchor_offset, std::int32_t anchor_length) {
            SQLite::Database conn = open_existing_project_database(project);
            // ReaderNote is filled by place and its first six values are all strings, so swapping
            // two of them still compiles. The caller supplies nothing for the first field; the
            // scene comes second.
            return db::insert_reader_note(
                conn, ReaderNote{"", scene, note_type, color, content, anchor_text, anchor_offset, anchor_length});
        }));
    // Content precedes type and colour here, whereas add_reader_note takes it after them. Scene
    // and anchor are not among the arguments.
    registry.add(ipc::command("update_reader_note", RunMode::within_call,
                              {"projectId", "id", "content", "noteType", "color"},
                              [](const Text& project, const Text& id, const Text& content, const Text& note_type,
                                 const Text& color) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  db::update_reader_note_fields(conn, id, content, note_type, color);
                              }));
    registry.add(ipc::command("delete_reader_note", RunMode::within_call, {"projectId", "id"},
                              [](const Text& project, const Text& id) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  db::delete_reader_note(conn, id);
                              }));
}

}  // namespace pagora::workspace
