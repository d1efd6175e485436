/*
 * Reads, inserts, orders and deletes chapter rows and keeps the rules about front matter. Both
 * insert functions open a transaction, fix the position, hand over to insert_chapter for the
 * chapter and its first scene, and commit at the end. Lookups throw for an unknown chapter, except
 * chapter_type_or_regular, which reordering uses. The book lock is not checked here and is up to
 * the caller.
 */
#include "workspace/manuscript_rows.h"

#include "base/app_error.h"
#include "database/access.h"
#include "database/project_layout.h"
#include "database/sql_utils.h"

using pagora::db::new_uuid;

namespace pagora::workspace {

namespace {

/// Inserts the chapter row and its first scene; the caller holds the savepoint.
ChapterWithScene insert_chapter(SQLite::Database& conn, const std::string& book_id, const std::string& name,
                                const std::string& chapter_type, std::int32_t position, bool type_from_default) {
    ChapterWithScene made;
    made.chapter.id = new_uuid();
    made.chapter.book_id = book_id;
    made.chapter.name = name;
    made.chapter.sort_order = position;
    made.chapter.chapter_type = chapter_type;
    // With the default in use, the type in the returned record comes from the argument and not
    // from the row, so the two agree only if the caller passes the column's default.
    if (type_from_default) {
        db::execute(conn, "INSERT INTO chapters (id, book_id, name, sort_order) VALUES (?1, ?2, ?3, ?4)",
                    made.chapter.id, book_id, name, position);
    } else {
        db::execute(conn,
                    "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES (?1, ?2, ?3, ?4, ?5)",
                    made.chapter.id, book_id, name, position, chapter_type);
    }
    // The scene refers to the chapter's id, so the chapter row is written first.
    made.scene = insert_scene_row(conn, made.chapter.id);
    return made;
}

}  // namespace

std::string chapter_type_of(SQLite::Database& conn, const std::string& chapter_id) {
    return db::query_one(conn, "SELECT chapter_type FROM chapters WHERE id = ?1", db::read_text_column0, chapter_id);
}

std::string book_of_chapter(SQLite::Database& conn, const std::string& chapter_id) {
    return db::query_one(conn, "SELECT book_id FROM chapters WHERE id = ?1", db::read_text_column0, chapter_id);
}

// Treats any AppError as a regular chapter, so an unknown id in a reorder list does not stop the
// check.
std::string chapter_type_or_regular(SQLite::Database& conn, const std::string& chapter_id) {
    try {
        return chapter_type_of(conn, chapter_id);
    } catch (const AppError&) {
        return regular_type;
    }
}

void require_chapter_in_book(SQLite::Database& conn, const std::string& chapter_id, const std::string& book_id) {
    if (book_of_chapter(conn, chapter_id) != book_id) {
        throw AppError::invalid("Chapter does not belong to this book");
    }
}

ChapterWithScene insert_chapter_row(SQLite::Database& conn, const std::string& book_id, const std::string& name,
                                    const std::string& chapter_type) {
    db::Transaction change(conn);
    // Positions count per book from 0: no chapters gives -1 + 1 = 0, a highest value of 2 gives 3.
    auto last = db::query_int64(conn, "SELECT COALESCE(MAX(sort_order), -1) FROM chapters WHERE book_id = ?1", book_id);
    auto position = static_cast<std::int32_t>(last + 1);
    ChapterWithScene made = insert_chapter(conn, book_id, name, chapter_type, position, false);
    change.commit();
    return made;
}

ChapterWithScene insert_chapter_row_at(SQLite::Database& conn, const std::string& book_id, const std::string& name,
                                       std::int32_t position) {
    db::Transaction change(conn);
    // Room is made before the insert, in the same transaction, so a failure between the two
    // commits neither.
    shift_sort_orders(conn, SiblingTable::chapters, book_id, position);
    ChapterWithScene made = insert_chapter(conn, book_id, name, regular_type, position, true);
    change.commit();
    return made;
}

void update_chapter_row(SQLite::Database& conn, const std::string& chapter_id, const std::string& name,
                        const std::string& summary) {
    db::execute(conn,
                "UPDATE chapters SET name = ?2, summary = ?3, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
                "WHERE id = ?1",
                chapter_id, name, summary);
}

void reorder_chapter_rows(SQLite::Database& conn, const std::vector<std::string>& chapter_ids) {
    if (chapter_ids.empty()) return;
    // A list led by front matter needs no scan. Otherwise a front matter chapter further back is
    // refused: [c1, front, c2] throws, while a list holding none passes.
    if (chapter_type_or_regular(conn, chapter_ids.front()) != front_matter_type) {
        for (std::size_t index = 1; index < chapter_ids.size(); ++index) {
            if (chapter_type_or_regular(conn, chapter_ids[index]) == front_matter_type) {
                throw AppError::invalid("Front matter must remain the first chapter");
            }
        }
    }
    db::reorder_by_list(conn, "UPDATE chapters SET sort_order = ?2 WHERE id = ?1", chapter_ids);
}

void delete_chapter_row(SQLite::Database& conn, const std::string& chapter_id, const std::string& book_id) {
    // Reading the type first means an unknown chapter fails as a missing row, before the book is
    // compared.
    std::string type = chapter_type_of(conn, chapter_id);
    require_chapter_in_book(conn, chapter_id, book_id);
    if (type == front_matter_type) throw AppError::invalid("Cannot delete the front matter chapter");
    // Front matter is not counted, so a book with it and one regular chapter gives 1 and refuses;
    // with two regular chapters one may go.
    auto regular =
        db::query_int64(conn, "SELECT COUNT(*) FROM chapters WHERE book_id = ?1 AND chapter_type = 'regular'", book_id);
    if (regular <= 1) throw AppError::invalid("Cannot delete the last chapter in a book");
    db::execute(conn, "DELETE FROM chapters WHERE id = ?1", chapter_id);
}

}  // namespace pagora::workspace
