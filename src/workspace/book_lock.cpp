/*
 * Decides from a book's status whether its contents may be edited. The ensure functions throw,
 * while book_lock_refusal hands the same message back as a value; the chapter and scene checks
 * first find the owning book and then use ensure_book_editable, so the rule sits in one place.
 */
#include "workspace/book_lock.h"

#include "base/app_error.h"
#include "database/access.h"
#include "database/sql_utils.h"
#include "workspace/manuscript_rows.h"

namespace pagora::workspace {

bool is_locking_status(std::string_view status) { return status == "final" || status == "published"; }

std::string lock_message(std::string_view status) {
    return "Book is locked (status: " + std::string(status) + "). Change the status to edit.";
}

std::optional<std::string> book_lock_refusal(SQLite::Database& conn, const std::string& book_id) {
    // The optional stays empty when no row matches, where query_one in ensure_book_editable
    // throws.
    std::optional<std::string> status =
        db::first(conn, "SELECT status FROM books WHERE id = ?1", db::read_text_column0, book_id);
    if (status && is_locking_status(*status)) return lock_message(*status);
    return std::nullopt;
}

void ensure_book_editable(SQLite::Database& conn, const std::string& book_id) {
    std::string status = db::query_one(conn, "SELECT status FROM books WHERE id = ?1", db::read_text_column0, book_id);
    if (is_locking_status(status)) throw AppError::invalid(lock_message(status));
}

void ensure_chapter_book_editable(SQLite::Database& conn, const std::string& chapter_id) {
    ensure_book_editable(conn, book_of_chapter(conn, chapter_id));
}

void ensure_scene_book_editable(SQLite::Database& conn, const std::string& scene_id) {
    // The inner joins give one row for an existing scene and none for an unknown one, which throws
    // here, before the lock is looked at.
    std::string book_id = db::query_one(conn,
                                        "SELECT b.id FROM books b JOIN chapters c ON c.book_id = b.id "
                                        "JOIN scenes s ON s.chapter_id = c.id WHERE s.id = ?1",
                                        db::read_text_column0, scene_id);
    ensure_book_editable(conn, book_id);
}

}  // namespace pagora::workspace
