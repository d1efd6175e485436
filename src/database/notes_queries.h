/// The shared statements on the notes tables `book_notes` and `reader_notes`. Every failure is the
/// "invalid" AppError "Database error: {}".
#pragma once

#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/records/notes_records.h"
#include "database/columns.h"

namespace pagora::db {

/// id, title, content, tags, sort_order (int32), pinned (32-bit flag), created_at, updated_at.
const Columns<BookNote>& book_note_columns();
/// id, scene_id, note_type, color, content, anchor_text, anchor_offset, anchor_length (int32).
const Columns<ReaderNote>& reader_note_columns();
BookNote row_to_book_note(const Row& row);
ReaderNote row_to_reader_note(const Row& row);

/// Every book note: pinned first, then by sort_order, newest first among equals.
std::vector<BookNote> select_all_book_notes(SQLite::Database& conn);
/// A new note after the last (position 0 when the maximum cannot be read), with the column defaults;
/// the returned record carries the stored creation time in both time stamps ("" when unreadable).
BookNote insert_book_note(SQLite::Database& conn, const std::string& title);
void update_book_note_fields(SQLite::Database& conn, const std::string& id, const std::string& title,
                             const std::string& content, const std::string& tags, bool pinned);
void delete_book_note(SQLite::Database& conn, const std::string& id);
/// Each listed note takes its index as sort_order, all in one transaction.
void reorder_book_notes(SQLite::Database& conn, const std::vector<std::string>& note_ids);

/// A scene's reader notes by anchor_offset.
std::vector<ReaderNote> select_notes_for_scene(SQLite::Database& conn, const std::string& scene_id);
/// A book's reader notes (soft-deleted scenes included) by chapter, scene and anchor_offset.
std::vector<ReaderNote> select_notes_for_book(SQLite::Database& conn, const std::string& book_id);
/// Inserts the note with a new id (the values are checked by the table's CHECK and foreign key).
ReaderNote insert_reader_note(SQLite::Database& conn, ReaderNote note);
void update_reader_note_fields(SQLite::Database& conn, const std::string& id, const std::string& content,
                               const std::string& note_type, const std::string& color);
void delete_reader_note(SQLite::Database& conn, const std::string& id);

}  // namespace pagora::db
