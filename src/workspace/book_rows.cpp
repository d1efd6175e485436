#include "workspace/manuscript_rows.h"

#include "database/project_layout.h"
#include "workspace/sql_access.h"

namespace pagora::workspace {

namespace {

/// The book row and its seeded chapters; the caller holds the savepoint.
BookWithContents insert_seeded_book(SQLite::Database& db, const std::string& name, std::int32_t position) {
    BookWithContents made;
    made.book.id = new_uuid();
    made.book.name = name;
    made.book.sort_order = position;
    made.book.status = "draft";
    sql::execute(db, "INSERT INTO books (id, name, sort_order) VALUES (?1, ?2, ?3)", made.book.id, name, position);
    for (auto [chapter_name, type] : {std::pair{"Book Pages", front_matter_type}, std::pair{"Chapter 1", regular_type}}) {
        ChapterWithScene chapter = insert_chapter_row(db, made.book.id, chapter_name, type);
        made.chapters.push_back(std::move(chapter.chapter));
        made.scenes.push_back(std::move(chapter.scene));
    }
    return made;
}

}  // namespace

BookWithContents insert_book_row(SQLite::Database& db, const std::string& name) {
    auto last = sql::single_int(db, "SELECT COALESCE(MAX(sort_order), -1) FROM books", std::nullopt);
    sql::Savepoint change(db);
    BookWithContents made = insert_seeded_book(db, name, static_cast<std::int32_t>(last + 1));
    change.commit();
    return made;
}

BookWithContents insert_book_with_front_matter(SQLite::Database& db, const std::string& name, std::int32_t position) {
    sql::Savepoint change(db);
    shift_sort_orders(db, SiblingTable::books, std::nullopt, position);
    BookWithContents made = insert_seeded_book(db, name, position);
    change.commit();
    return made;
}

}  // namespace pagora::workspace
