/*
 * Reads and writes two kinds of notes: book notes, which form one ordered list, and reader notes,
 * which belong to a scene and carry an anchor. Each kind has one column table that supplies both
 * the SELECT list and the row reader, so query and struct stay in step. Values are bound as
 * numbered parameters rather than put into the SQL text.
 */
#include "database/notes_queries.h"

#include "database/access.h"
#include "database/project_layout.h"
#include "database/sql_utils.h"

namespace pagora::db {

// A field added here reaches select_all_book_notes and row_to_book_note together, but
// insert_book_note and update_book_note_fields name their columns by hand.
const Columns<BookNote>& book_note_columns() {
    static const Columns<BookNote> columns{
        column("id", &BookNote::id),
        column("title", &BookNote::title),
        column("content", &BookNote::content),
        column("tags", &BookNote::tags),
        column("sort_order", &BookNote::sort_order),
        column("pinned", &BookNote::pinned, Read::flag32),
        column("created_at", &BookNote::created_at),
        column("updated_at", &BookNote::updated_at),
    };
    return columns;
}

// Leaves out updated_at, which update_reader_note_fields writes, so a note read through this list
// does not carry that time.
const Columns<ReaderNote>& reader_note_columns() {
    static const Columns<ReaderNote> columns{
        column("id", &ReaderNote::id),
        column("scene_id", &ReaderNote::scene_id),
        column("note_type", &ReaderNote::note_type),
        column("color", &ReaderNote::color),
        column("content", &ReaderNote::content),
        column("anchor_text", &ReaderNote::anchor_text),
        column("anchor_offset", &ReaderNote::anchor_offset),
        column("anchor_length", &ReaderNote::anchor_length),
    };
    return columns;
}

BookNote row_to_book_note(const Row& row) { return book_note_columns().read(row); }

ReaderNote row_to_reader_note(const Row& row) { return reader_note_columns().read(row); }

std::vector<BookNote> select_all_book_notes(SQLite::Database& conn) {
    // Pinned notes come first because 1 sorts before 0 in descending order; equal sort_order
    // values put the newest note first.
    return query_list(conn,
                      "SELECT " + book_note_columns().list() +
                          " FROM book_notes ORDER BY pinned DESC, sort_order, created_at DESC",
                      row_to_book_note);
}

// Columns the INSERT does not name take the table's defaults. The returned content, tags and
// pinned are BookNote's own initial values and are not read back.
BookNote insert_book_note(SQLite::Database& conn, const std::string& title) {
    BookNote note;
    note.id = new_uuid();
    note.title = title;
    // The position is read inside the writing transaction, so parallel writers never share one.
    Transaction change(conn);
    try {
        // On an empty table MAX gives NULL, which COALESCE turns into -1.
        note.sort_order = next_position(conn, "SELECT COALESCE(MAX(sort_order), -1) FROM book_notes");
    } catch (const AppError&) {
        note.sort_order = 0;
    }
    execute(conn, "INSERT INTO book_notes (id, title, sort_order) VALUES (?1, ?2, ?3)", note.id, note.title,
            note.sort_order);
    change.commit();
    try {
        // The database fills created_at, so it is read back. The note is already committed, and a
        // failed read leaves the time empty instead of making a finished insert look failed.
        note.created_at = query_one(conn, "SELECT created_at FROM book_notes WHERE id = ?1", read_text_column0, note.id);
    } catch (const AppError&) {
        note.created_at.clear();
    }
    note.updated_at = note.created_at;
    return note;
}

void update_book_note_fields(SQLite::Database& conn, const std::string& id, const std::string& title,
                             const std::string& content, const std::string& tags, bool pinned) {
    // Overwrites all four fields, so the caller passes the unchanged ones too. The time is UTC
    // with milliseconds, its seconds written like 07.250.
    execute(conn,
            "UPDATE book_notes SET title = ?2, content = ?3, tags = ?4, pinned = ?5, "
            "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
            id, title, content, tags, pinned);
}

void delete_book_note(SQLite::Database& conn, const std::string& id) {
    execute(conn, "DELETE FROM book_notes WHERE id = ?1", id);
}

void reorder_book_notes(SQLite::Database& conn, const std::vector<std::string>& note_ids) {
    // The statement changes one id at a time, so a note missing from note_ids keeps its old
    // sort_order and may tie with a listed one.
    reorder_by_list(conn, "UPDATE book_notes SET sort_order = ?2 WHERE id = ?1", note_ids);
}

std::vector<ReaderNote> select_notes_for_scene(SQLite::Database& conn, const std::string& scene_id) {
    return query_list(conn,
                      "SELECT " + reader_note_columns().list() +
                          " FROM reader_notes WHERE scene_id = ?1 ORDER BY anchor_offset",
                      row_to_reader_note, scene_id);
}

std::vector<ReaderNote> select_notes_for_book(SQLite::Database& conn, const std::string& book_id) {
    // The n prefix is needed because the joined tables each have an id. Notes follow the book's
    // order: chapter, scene, then anchor_offset.
    return query_list(conn,
                      "SELECT " + reader_note_columns().list_of("n") +
                          " FROM reader_notes n INNER JOIN scenes s ON n.scene_id = s.id "
                      "INNER JOIN chapters c ON s.chapter_id = c.id WHERE c.book_id = ?1 "
                      "ORDER BY c.sort_order, s.sort_order, n.anchor_offset",
                      row_to_reader_note, book_id);
}

// Takes the note by value: an id passed in is replaced, and the copy is returned with the new one.
ReaderNote insert_reader_note(SQLite::Database& conn, ReaderNote note) {
    note.id = new_uuid();
    execute(conn,
            "INSERT INTO reader_notes (id, scene_id, note_type, color, content, anchor_text, anchor_offset, "
            "anchor_length) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            note.id, note.scene_id, note.note_type, note.color, note.content, note.anchor_text, note.anchor_offset,
            note.anchor_length);
    return note;
}

void update_reader_note_fields(SQLite::Database& conn, const std::string& id, const std::string& content,
                               const std::string& note_type, const std::string& color) {
    // The scene and the anchor fields stay as they were.
    execute(conn,
            "UPDATE reader_notes SET content = ?2, note_type = ?3, color = ?4, "
            "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
            id, content, note_type, color);
}

void delete_reader_note(SQLite::Database& conn, const std::string& id) {
    execute(conn, "DELETE FROM reader_notes WHERE id = ?1", id);
}

}  // namespace pagora::db
