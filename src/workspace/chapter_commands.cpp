/*
 * Carries out chapter commands by joining the lock check, the row functions and the manuscript
 * files. Adding, inserting, updating, deleting and duplicating check the book's lock before they
 * change a row; the row functions then hold rules on chapter types and counts. Files follow the
 * rows: they are made sure of after an insert and removed after a delete. The registered handlers
 * open the project anew for each call, with its root where files are involved and with just a
 * connection for updates and reordering.
 */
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

// Works on the single scene that a new chapter starts with. The row insert has committed by then,
// so an error here does not undo it.
ChapterWithScene with_file(const Root& root, ChapterWithScene made) {
    ensure_manuscript_file(root, made.scene.manuscript_path);
    return made;
}

}  // namespace

ChapterWithScene add_chapter(SQLite::Database& conn, const Root& root, const std::string& book_id,
                             const std::string& name) {
    // An unknown book id also fails here, before a chapter row could be tried.
    ensure_book_editable(conn, book_id);
    return with_file(root, insert_chapter_row(conn, book_id, name, regular_type));
}

ChapterWithScene insert_chapter_at(SQLite::Database& conn, const Root& root, const std::string& book_id,
                                   const std::string& name, std::int32_t position) {
    ensure_book_editable(conn, book_id);
    return with_file(root, insert_chapter_row_at(conn, book_id, name, position));
}

void update_chapter(SQLite::Database& conn, const std::string& id, const std::string& name,
                    const std::string& summary) {
    // The caller gives just the chapter, so its book is looked up for the lock; an unknown chapter
    // throws there, and the UPDATE is not reached.
    ensure_chapter_book_editable(conn, id);
    update_chapter_row(conn, id, name, summary);
}

void delete_chapter(SQLite::Database& conn, const Root& root, const std::string& id, const std::string& book_id) {
    // The lock and the last-chapter rule are those of the chapter's own book, which must be the one given.
    require_chapter_in_book(conn, id, book_id);
    ensure_book_editable(conn, book_id);
    // Collected before the rows go, since the list is needed afterwards.
    std::vector<std::string> paths = chapter_manuscript_paths(conn, id);
    // This call can still refuse, for front matter or the last regular chapter; the files are
    // removed only after it returns.
    delete_chapter_row(conn, id, book_id);
    delete_manuscript_files(root, paths);
}

ChapterWithScene duplicate_chapter(SQLite::Database& conn, const Root& root, const std::string& source_id) {
    ensure_chapter_book_editable(conn, source_id);
    Chapter source = db::query_one(conn, "SELECT " + chapter_columns().list() + " FROM chapters WHERE id = ?1",
                                   row_to_chapter, source_id);
    // Checked here because insert_chapter_row_at gives its chapters the regular type, which would
    // turn a copied front matter into an ordinary chapter.
    if (source.chapter_type == front_matter_type) {
        throw AppError::invalid("Cannot duplicate the front matter chapter");
    }
    // The copy lands right behind its source: "Storm" at 3 gives "Storm (copy)" at 4, with a new
    // scene of its own.
    return with_file(root, insert_chapter_row_at(conn, source.book_id, source.name + " (copy)", source.sort_order + 1));
}

void reorder_chapters(SQLite::Database& conn, const std::vector<std::string>& chapter_ids) {
    // The front matter's place is checked in there before a row is written.
    reorder_chapter_rows(conn, chapter_ids);
}

void register_chapter_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = std::string;
    using Ids = std::vector<std::string>;
    registry.add(ipc::command("add_chapter", RunMode::within_call, {"projectId", "bookId", "name"},
                              [](const Text& project, const Text& book, const Text& name) {
                                  CommandProject open = open_command_project(project);
                                  return add_chapter(open.conn, open.root, book, name);
                              }));
    registry.add(ipc::command("insert_chapter_at", RunMode::within_call, {"projectId", "bookId", "name", "position"},
                              [](const Text& project, const Text& book, const Text& name, std::int32_t position) {
                                  CommandProject open = open_command_project(project);
                                  return insert_chapter_at(open.conn, open.root, book, name, position);
                              }));
    registry.add(ipc::command("update_chapter", RunMode::within_call, {"projectId", "id", "name", "summary"},
                              [](const Text& project, const Text& id, const Text& name, const Text& summary) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  update_chapter(conn, id, name, summary);
                              }));
    registry.add(ipc::command("delete_chapter", RunMode::within_call, {"projectId", "id", "bookId"},
                              [](const Text& project, const Text& id, const Text& book) {
                                  CommandProject open = open_command_project(project);
                                  delete_chapter(open.conn, open.root, id, book);
                              }));
    registry.add(ipc::command("duplicate_chapter", RunMode::within_call, {"projectId", "sourceId"},
                              [](const Text& project, const Text& source) {
                                  CommandProject open = open_command_project(project);
                                  return duplicate_chapter(open.conn, open.root, source);
                              }));
    registry.add(ipc::command("reorder_chapters", RunMode::within_call, {"projectId", "chapterIds"},
                              [](const Text& project, const Ids& ids) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  reorder_chapters(conn, ids);
                              }));
}

}  // namespace pagora::workspace
