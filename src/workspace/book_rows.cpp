/*
 * Inserts books together with their first contents: a front matter chapter and a regular one, each
 * with one scene. Both entry points open a transaction, settle the position, call
 * insert_seeded_book and commit last, so an exception on the way skips the commit.
 */
#include "workspace/manuscript_rows.h"

#include "database/access.h"
#include "database/project_layout.h"

using pagora::db::new_uuid;

namespace pagora::workspace {

namespace {

/// The book row and its seeded chapters; the caller holds the savepoint.
BookWithContents insert_seeded_book(SQLite::Database& conn, const std::string& name, std::int32_t position) {
    BookWithContents made;
    made.book.id = new_uuid();
    made.book.name = name;
    made.book.sort_order = position;
    made.book.status = "draft";
    // The status is left to the column's default, so the "draft" set in the returned record has to
    // match it.
    db::execute(conn, "INSERT INTO books (id, name, sort_order) VALUES (?1, ?2, ?3)", made.book.id, name, position);
    // Order matters: insert_chapter_row appends, so the front matter lands at 0 and "Chapter 1" at
    // 1.
    const std::pair<const char*, const char*> seeded[] = {{"Book Pages", front_matter_type},
                                                          {"Chapter 1", regular_type}};
    for (auto [chapter_name, type] : seeded) {
        ChapterWithScene chapter = insert_chapter_row(conn, made.book.id, chapter_name, type);
        made.chapters.push_back(std::move(chapter.chapter));
        made.scenes.push_back(std::move(chapter.scene));
    }
    return made;
}

}  // namespace

BookWithContents insert_book_row(SQLite::Database& conn, const std::string& name) {
    // The position is read inside the writing transaction, so parallel writers never share one.
    db::Transaction change(conn);
    // An empty table gives -1 and so position 0; a highest value of 4 gives 5.
    auto last = db::query_int64(conn, "SELECT COALESCE(MAX(sort_order), -1) FROM books");
    BookWithContents made = insert_seeded_book(conn, name, static_cast<std::int32_t>(last + 1));
    change.commit();
    return made;
}

BookWithContents insert_book_with_front_matter(SQLite::Database& conn, const std::string& name, std::int32_t position) {
    db::Transaction change(conn);
    shift_sort_orders(conn, SiblingTable::books, std::nullopt, position);
    BookWithContents made = insert_seeded_book(conn, name, position);
    change.commit();
    return made;
}

}  // namespace pagora::workspace
