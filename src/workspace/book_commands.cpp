/*
 * Creates, edits, deletes and orders the books of a project, and registers the commands that reach
 * these functions. A command opens the project for that one call: those that touch manuscript
 * files take a CommandProject with connection and root, the others just a connection. Creating
 * functions write their rows first and then let with_files see to one manuscript file per scene.
 * Deletion and duplication pass the book lock before anything else, while update_book_fields does
 * its own check, since the status of a locked book has to stay changeable.
 */
#include <array>

#include "base/app_error.h"
#include "database/access.h"
#include "database/connection.h"
#include "ipc/command.h"
#include "workspace/book_lock.h"
#include "workspace/command_project.h"
#include "workspace/manuscript_paths.h"
#include "workspace/structure_queries.h"
#include "workspace/workspace_commands.h"

using pagora::db::open_existing_project_database;

namespace pagora::workspace {

namespace {

// Takes the finished rows by value and hands them back unchanged, so a caller can wrap an insert
// function in one expression. The insert functions commit before they return, so an error thrown
// here does not undo the rows.
BookWithContents with_files(const Root& root, BookWithContents made) {
    for (const Scene& scene : made.scenes) ensure_manuscript_file(root, scene.manuscript_path);
    return made;
}

}  // namespace

WorkspaceData get_workspace_data(SQLite::Database& conn) { return load_manuscript_tree(conn); }

BookWithContents add_book(SQLite::Database& conn, const Root& root, const std::string& name) {
    return with_files(root, insert_book_row(conn, name));
}

BookWithContents insert_book_at(SQLite::Database& conn, const Root& root, const std::string& name,
                                std::int32_t position) {
    return with_files(root, insert_book_with_front_matter(conn, name, position));
}

void update_book_fields(SQLite::Database& conn, const std::string& id, const std::string& name,
                        const std::string& status, const std::string& synopsis, const std::string& concept_text,
                        const std::string& blurb) {
    // The stored row is read first because the lock depends on the old status, not on the one
    // passed in; an unknown id fails here, before the UPDATE could quietly match nothing.
    const auto stored = db::query_one(
        conn, "SELECT status, name, synopsis, concept, blurb FROM books WHERE id = ?1",
        [](const db::Row& row) {
            return std::array<std::string, 5>{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4)};
        },
        id);
    const std::string& stored_status = stored[0];
    // A locked book accepts a call that changes only its status. Stored "final" with "draft" and
    // the same four texts passes; adding a new name to that call is refused, so unlocking and
    // editing take two calls. A "draft" book can take new texts and "final" together.
    if (is_locking_status(stored_status) &&
        (stored[1] != name || stored[2] != synopsis || stored[3] != concept_text || stored[4] != blurb)) {
        throw AppError::invalid(lock_message(stored_status));
    }
    db::execute(conn,
                "UPDATE books SET name = ?2, status = ?3, synopsis = ?4, concept = ?5, blurb = ?6, "
                "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                id, name, status, synopsis, concept_text, blurb);
}

void delete_book(SQLite::Database& conn, const Root& root, const std::string& id) {
    ensure_book_editable(conn, id);
    // The paths have to be read while the rows still exist, as they are needed after the DELETE.
    std::vector<std::string> paths = book_manuscript_paths(conn, id);
    // The book to be deleted is still counted, so 1 means it is the last one.
    if (db::query_int64(conn, "SELECT COUNT(*) FROM books") < 2) {
        throw AppError::invalid("Cannot delete the last book");
    }
    db::execute(conn, "DELETE FROM books WHERE id = ?1", id);
    // Files go last, so a refused or failed deletion leaves the texts on disk.
    delete_manuscript_files(root, paths);
}

BookWithContents duplicate_book(SQLite::Database& conn, const Root& root, const std::string& source_id) {
    ensure_book_editable(conn, source_id);
    Book source =
        db::query_one(conn, "SELECT " + book_columns().list() + " FROM books WHERE id = ?1", row_to_book, source_id);
    // Name and position come from the source: "Dawn" at 2 gives "Dawn (copy)" at 3; the chapters
    // are the ones that insert_book_with_front_matter seeds.
    return with_files(root, insert_book_with_front_matter(conn, source.name + " (copy)", source.sort_order + 1));
}

void reorder_books(SQLite::Database& conn, const std::vector<std::string>& book_ids) {
    db::reorder_by_list(conn, "UPDATE books SET sort_order = ?2 WHERE id = ?1", book_ids);
}

// The outline's answer and every record it holds are written straight to text.
static_assert(json::TextRecord<WorkspaceData> && json::TextRecord<Book> && json::TextRecord<Chapter> &&
              json::TextRecord<Scene>);

// Each list of argument keys stands in the same order as the parameters of its lambda.
void register_book_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = std::string;
    using Ids = std::vector<std::string>;
    registry.add(ipc::command("get_workspace_data", RunMode::within_call, {"projectId"}, [](const Text& project) {
        SQLite::Database conn = open_existing_project_database(project);
        return json::written(get_workspace_data(conn));
    }));
    registry.add(ipc::command("add_book", RunMode::within_call, {"projectId", "name"},
                              [](const Text& project, const Text& name) {
                                  CommandProject open = open_command_project(project);
                                  return add_book(open.conn, open.root, name);
                              }));
    registry.add(ipc::command("insert_book_at", RunMode::within_call, {"projectId", "name", "position"},
                              [](const Text& project, const Text& name, std::int32_t position) {
                                  CommandProject open = open_command_project(project);
                                  return insert_book_at(open.conn, open.root, name, position);
                              }));
    registry.add(ipc::command(
        "update_book", RunMode::within_call, {"projectId", "id", "name", "status", "synopsis", "concept", "blurb"},
        [](const Text& project, const Text& id, const Text& name, const Text& status, const Text& synopsis,
           const Text& concept_text, const Text& blurb) {
            SQLite::Database conn = open_existing_project_database(project);
            update_book_fields(conn, id, name, status, synopsis, concept_text, blurb);
        }));
    registry.add(ipc::command("delete_book", RunMode::within_call, {"projectId", "id"},
                              [](const Text& project, const Text& id) {
                                  CommandProject open = open_command_project(project);
                                  delete_book(open.conn, open.root, id);
                              }));
    registry.add(ipc::command("duplicate_book", RunMode::within_call, {"projectId", "sourceId"},
                              [](const Text& project, const Text& source) {
                                  CommandProject open = open_command_project(project);
                                  return duplicate_book(open.conn, open.root, source);
                              }));
    registry.add(ipc::command("reorder_books", RunMode::within_call, {"projectId", "bookIds"},
                              [](const Text& project, const Ids& ids) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  reorder_books(conn, ids);
                              }));
}

}  // namespace pagora::workspace
