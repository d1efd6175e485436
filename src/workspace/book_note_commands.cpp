/*
 * Registers the commands for book notes. Each handler opens the project's database for its own
 * call, passes the arguments on to one function of the notes queries and lets the connection close
 * when it returns, so no connection is kept between calls. The handlers make no book lock check of
 * their own.
 */
#include "database/connection.h"
#include "database/notes_queries.h"
#include "ipc/command.h"
#include "workspace/note_commands.h"

using pagora::db::open_existing_project_database;

namespace pagora::workspace {

void register_book_note_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = std::string;
    registry.add(ipc::command("get_all_book_notes", RunMode::within_call, {"projectId"}, [](const Text& project) {
        SQLite::Database conn = open_existing_project_database(project);
        // The result is built before conn is destroyed at the end of the lambda.
        return db::select_all_book_notes(conn);
    }));
    registry.add(ipc::command("add_book_note", RunMode::within_call, {"projectId", "title"},
                              [](const Text& project, const Text& title) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  return db::insert_book_note(conn, title);
                              }));
    registry.add(ipc::command(
        "update_book_note", RunMode::within_call, {"projectId", "id", "title", "content", "tags", "pinned"},
        [](const Text& project, const Text& id, const Text& title, const Text& content, const Text& tags, bool pinned) {
            SQLite::Database conn = open_existing_project_database(project);
            // The four note fields travel together, so a caller who changes just one, such as the
            // pin, sends the others along as well.
            db::update_book_note_fields(conn, id, title, content, tags, pinned);
        }));
    registry.add(ipc::command("delete_book_note", RunMode::within_call, {"projectId", "id"},
                              [](const Text& project, const Text& id) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  db::delete_book_note(conn, id);
                              }));
    registry.add(ipc::command("reorder_book_notes", RunMode::within_call, {"projectId", "noteIds"},
                              [](const Text& project, const std::vector<std::string>& ids) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  db::reorder_book_notes(conn, ids);
                              }));
}

}  // namespace pagora::workspace
