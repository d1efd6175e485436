/// The shared write operations on books, chapters and scenes, with the rules that keep a book's shape:
/// front matter first, the last chapter and the last live scene kept, no moves across chapter types.
///
/// Each operation takes the open connection, binds every value, and fails with the "invalid" AppError
/// (a rule text, or "Database error: {}"). An operation that writes several rows does so inside one
/// savepoint, so a failure part-way leaves the database as it was. None checks the book lock and none
/// touches manuscript files; the commands do both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "workspace/manuscript_records.h"

namespace pagora::workspace {

/// The sibling lists whose positions shift_sort_orders moves.
enum class SiblingTable { books, chapters, scenes };

/// The ten outline fields that update_scene_row writes.
struct SceneFields {
    std::string synopsis;
    std::string outline_notes;
    std::optional<std::string> pov_character_id;
    std::optional<std::string> location_id;
    std::optional<std::string> event_id;
    std::string event_position;
    std::string scene_type;
    std::string character_ids;
    std::string item_ids;
    std::string tags;
};

/// Adds 1 to sort_order of every row at or after `position` (within `parent_id` for chapters and scenes;
/// soft-deleted scenes included).
void shift_sort_orders(SQLite::Database& conn, SiblingTable table, const std::optional<std::string>& parent_id,
                       std::int32_t position);

/// The stored chapter type, book of a chapter and chapter of a scene; an id that matches no row is
/// "Database error: Query returned no rows".
std::string chapter_type_of(SQLite::Database& conn, const std::string& chapter_id);
std::string book_of_chapter(SQLite::Database& conn, const std::string& chapter_id);
std::string chapter_of_scene(SQLite::Database& conn, const std::string& scene_id);
/// The stored chapter type; a look-up that fails counts as "regular".
std::string chapter_type_or_regular(SQLite::Database& conn, const std::string& chapter_id);

/// Refuses a scene that is not a row of `chapter_id` ("Scene does not belong to this chapter").
void require_scene_in_chapter(SQLite::Database& conn, const std::string& scene_id, const std::string& chapter_id);
/// Refuses a chapter that is not a row of `book_id` ("Chapter does not belong to this book").
void require_chapter_in_book(SQLite::Database& conn, const std::string& chapter_id, const std::string& book_id);

// --- scenes ---------------------------------------------------------------------------

/// A new scene after the chapter's last live scene.
Scene insert_scene_row(SQLite::Database& conn, const std::string& chapter_id);
/// A new scene at `position`; the scenes at or after it move down by one.
Scene insert_scene_row_at(SQLite::Database& conn, const std::string& chapter_id, std::int32_t position);
/// Writes the ten outline fields; a non-empty synopsis clears synopsis_stale.
void update_scene_row(SQLite::Database& conn, const std::string& scene_id, const SceneFields& fields);
void update_scene_status_row(SQLite::Database& conn, const std::string& scene_id, const std::string& status);
void set_synopsis_stale_row(SQLite::Database& conn, const std::string& scene_id, bool stale);
/// Each listed scene takes its index in the list as its position.
void set_scene_sort_order(SQLite::Database& conn, const std::vector<std::string>& scene_ids);
/// Moves a scene into another chapter of the same type at `position`, then renumbers the chapter it
/// left. Within its own chapter it does nothing.
void move_scene_row(SQLite::Database& conn, const std::string& scene_id, const std::string& target_chapter_id,
                    std::int32_t position);
/// Soft-deletes a scene of `chapter_id`, refusing the chapter's last live scene.
void delete_scene_row(SQLite::Database& conn, const std::string& scene_id, const std::string& chapter_id);

// --- chapters -------------------------------------------------------------------------

/// A new chapter after the book's last chapter, with its first scene.
ChapterWithScene insert_chapter_row(SQLite::Database& conn, const std::string& book_id, const std::string& name,
                                    const std::string& chapter_type);
/// A new regular chapter at `position` with its first scene; the chapters at or after it move down.
ChapterWithScene insert_chapter_row_at(SQLite::Database& conn, const std::string& book_id, const std::string& name,
                                       std::int32_t position);
void update_chapter_row(SQLite::Database& conn, const std::string& chapter_id, const std::string& name,
                        const std::string& summary);
/// Each listed chapter takes its index as its position; front matter may only come first.
void reorder_chapter_rows(SQLite::Database& conn, const std::vector<std::string>& chapter_ids);
/// Deletes a regular chapter of `book_id` with all its scene rows, refusing the front matter and the
/// book's last regular chapter.
void delete_chapter_row(SQLite::Database& conn, const std::string& chapter_id, const std::string& book_id);

/// The non-empty manuscript paths of a book's, a chapter's or one scene's scene rows, soft-deleted
/// ones included; rows whose path cannot be read as text are left out.
std::vector<std::string> book_manuscript_paths(SQLite::Database& conn, const std::string& book_id);
std::vector<std::string> chapter_manuscript_paths(SQLite::Database& conn, const std::string& chapter_id);
std::vector<std::string> scene_manuscript_paths(SQLite::Database& conn, const std::string& scene_id);

// --- books ----------------------------------------------------------------------------

/// A new book after every book, seeded with "Book Pages" and "Chapter 1", each with a scene.
BookWithContents insert_book_row(SQLite::Database& conn, const std::string& name);
/// As insert_book_row, at `position`; the books at or after it move down by one.
BookWithContents insert_book_with_front_matter(SQLite::Database& conn, const std::string& name, std::int32_t position);

}  // namespace pagora::workspace
