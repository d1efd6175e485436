#include "workspace/manuscript_rows.h"

#include "app/app_error.h"
#include "database/project_layout.h"
#include "workspace/sql_access.h"

namespace pagora::workspace {

namespace {

std::string chapter_type_or_regular(SQLite::Database& db, const std::string& chapter_id) {
    try {
        return sql::single_text(db, "SELECT chapter_type FROM chapters WHERE id = ?1", chapter_id);
    } catch (const AppError&) {
        return regular_type;
    }
}

/// Inserts the chapter row and its first scene; the caller holds the savepoint.
ChapterWithScene insert_chapter(SQLite::Database& db, const std::string& book_id, const std::string& name,
                                const std::string& chapter_type, std::int32_t position, bool type_from_default) {
    ChapterWithScene made;
    made.chapter.id = new_uuid();
    made.chapter.book_id = book_id;
    made.chapter.name = name;
    made.chapter.sort_order = position;
    made.chapter.chapter_type = chapter_type;
    if (type_from_default) {
        sql::execute(db, "INSERT INTO chapters (id, book_id, name, sort_order) VALUES (?1, ?2, ?3, ?4)",
                     made.chapter.id, book_id, name, position);
    } else {
        sql::execute(db, "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES (?1, ?2, ?3, ?4, ?5)",
                     made.chapter.id, book_id, name, position, chapter_type);
    }
    made.scene = insert_scene_row(db, made.chapter.id);
    return made;
}

void set_position(SQLite::Database& db, const std::string& id, std::int32_t position) {
    sql::execute(db, "UPDATE chapters SET sort_order = ?2 WHERE id = ?1", id, position);
}

}  // namespace

void require_chapter_in_book(SQLite::Database& db, const std::string& chapter_id, const std::string& book_id) {
    if (sql::single_text(db, "SELECT book_id FROM chapters WHERE id = ?1", chapter_id) != book_id) {
        throw AppError::invalid("Chapter does not belong to this book");
    }
}

ChapterWithScene insert_chapter_row(SQLite::Database& db, const std::string& book_id, const std::string& name,
                                    const std::string& chapter_type) {
    auto last = sql::single_int(db, "SELECT COALESCE(MAX(sort_order), -1) FROM chapters WHERE book_id = ?1", book_id);
    sql::Savepoint change(db);
    ChapterWithScene made = insert_chapter(db, book_id, name, chapter_type, static_cast<std::int32_t>(last + 1), false);
    change.commit();
    return made;
}

ChapterWithScene insert_chapter_row_at(SQLite::Database& db, const std::string& book_id, const std::string& name,
                                       std::int32_t position) {
    sql::Savepoint change(db);
    shift_sort_orders(db, SiblingTable::chapters, book_id, position);
    ChapterWithScene made = insert_chapter(db, book_id, name, regular_type, position, true);
    change.commit();
    return made;
}

void update_chapter_row(SQLite::Database& db, const std::string& chapter_id, const std::string& name,
                        const std::string& summary) {
    sql::execute(db,
                 "UPDATE chapters SET name = ?2, summary = ?3, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
                 "WHERE id = ?1",
                 chapter_id, name, summary);
}

void reorder_chapter_rows(SQLite::Database& db, const std::vector<std::string>& chapter_ids) {
    if (chapter_ids.empty()) return;
    if (chapter_type_or_regular(db, chapter_ids.front()) != front_matter_type) {
        for (std::size_t index = 1; index < chapter_ids.size(); ++index) {
            if (chapter_type_or_regular(db, chapter_ids[index]) == front_matter_type) {
                throw AppError::invalid("Front matter must remain the first chapter");
            }
        }
    }
    sql::Savepoint change(db);
    for (std::size_t index = 0; index < chapter_ids.size(); ++index) {
        set_position(db, chapter_ids[index], static_cast<std::int32_t>(index));
    }
    change.commit();
}

void delete_chapter_row(SQLite::Database& db, const std::string& chapter_id, const std::string& book_id) {
    std::string type = sql::single_text(db, "SELECT chapter_type FROM chapters WHERE id = ?1", chapter_id);
    require_chapter_in_book(db, chapter_id, book_id);
    if (type == front_matter_type) throw AppError::invalid("Cannot delete the front matter chapter");
    auto regular = sql::single_int(
        db, "SELECT COUNT(*) FROM chapters WHERE book_id = ?1 AND chapter_type = 'regular'", book_id);
    if (regular <= 1) throw AppError::invalid("Cannot delete the last chapter in a book");
    sql::execute(db, "DELETE FROM chapters WHERE id = ?1", chapter_id);
}

}  // namespace pagora::workspace
