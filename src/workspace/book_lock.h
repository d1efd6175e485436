/// The lock of a finished book: its status "final" or "published" refuses changes to its structure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

namespace pagora::workspace {

/// Exactly "final" or "published", compared byte for byte.
bool is_locking_status(std::string_view status);
/// "Book is locked (status: {status}). Change the status to edit."
std::string lock_message(std::string_view status);

/// The lock message of a locked book; nothing for an editable book or an id no book has.
std::optional<std::string> book_lock_refusal(SQLite::Database& conn, const std::string& book_id);

/// Refuses a locked book; an unknown id is "Database error: Query returned no rows".
void ensure_book_editable(SQLite::Database& conn, const std::string& book_id);
/// ensure_book_editable for the chapter's book.
void ensure_chapter_book_editable(SQLite::Database& conn, const std::string& chapter_id);
/// ensure_book_editable for the book holding the scene, soft-deleted or not.
void ensure_scene_book_editable(SQLite::Database& conn, const std::string& scene_id);

}  // namespace pagora::workspace
