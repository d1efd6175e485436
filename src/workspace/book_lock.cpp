#include "workspace/book_lock.h"

#include "app/app_error.h"
#include "workspace/sql_access.h"

namespace pagora::workspace {

bool is_locking_status(std::string_view status) { return status == "final" || status == "published"; }

std::string lock_message(std::string_view status) {
    return "Book is locked (status: " + std::string(status) + "). Change the status to edit.";
}

void ensure_book_editable(SQLite::Database& db, const std::string& book_id) {
    std::string status = sql::single_text(db, "SELECT status FROM books WHERE id = ?1", book_id);
    if (is_locking_status(status)) throw AppError::invalid(lock_message(status));
}

void ensure_chapter_book_editable(SQLite::Database& db, const std::string& chapter_id) {
    ensure_book_editable(db, sql::single_text(db, "SELECT book_id FROM chapters WHERE id = ?1", chapter_id));
}

void ensure_scene_book_editable(SQLite::Database& db, const std::string& scene_id) {
    ensure_book_editable(db, sql::single_text(db,
                                              "SELECT b.id FROM books b JOIN chapters c ON c.book_id = b.id "
                                              "JOIN scenes s ON s.chapter_id = c.id WHERE s.id = ?1",
                                              scene_id));
}

}  // namespace pagora::workspace
