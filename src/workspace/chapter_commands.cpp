#include "app/app_error.h"
#include "database/access.h"
#include "workspace/book_lock.h"
#include "workspace/manuscript_paths.h"
#include "workspace/structure_queries.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace {

namespace {

ChapterWithScene with_file(const Root& root, ChapterWithScene made) {
    ensure_manuscript_file(root, made.scene.manuscript_path);
    return made;
}

}  // namespace

ChapterWithScene add_chapter(SQLite::Database& conn, const Root& root, const std::string& book_id,
                             const std::string& name) {
    ensure_book_editable(conn, book_id);
    return with_file(root, insert_chapter_row(conn, book_id, name, regular_type));
}

ChapterWithScene insert_chapter_at(SQLite::Database& conn, const Root& root, const std::string& book_id,
                                   const std::string& name, std::int32_t position) {
    ensure_book_editable(conn, book_id);
    return with_file(root, insert_chapter_row_at(conn, book_id, name, position));
}

void update_chapter(SQLite::Database& conn, const std::string& id, const std::string& name,
                    const std::string& summary) {
    ensure_chapter_book_editable(conn, id);
    update_chapter_row(conn, id, name, summary);
}

void delete_chapter(SQLite::Database& conn, const Root& root, const std::string& id, const std::string& book_id) {
    // The lock and the last-chapter rule are those of the chapter's own book, which must be the one given.
    require_chapter_in_book(conn, id, book_id);
    ensure_book_editable(conn, book_id);
    std::vector<std::string> paths = chapter_manuscript_paths(conn, id);
    delete_chapter_row(conn, id, book_id);
    delete_manuscript_files(root, paths);
}

ChapterWithScene duplicate_chapter(SQLite::Database& conn, const Root& root, const std::string& source_id) {
    ensure_chapter_book_editable(conn, source_id);
    Chapter source = db::query_one(conn, std::string("SELECT ") + chapter_columns + " FROM chapters WHERE id = ?1",
                                   row_to_chapter, source_id);
    if (source.chapter_type == front_matter_type) {
        throw AppError::invalid("Cannot duplicate the front matter chapter");
    }
    return with_file(root, insert_chapter_row_at(conn, source.book_id, source.name + " (copy)", source.sort_order + 1));
}

void reorder_chapters(SQLite::Database& conn, const std::vector<std::string>& chapter_ids) {
    reorder_chapter_rows(conn, chapter_ids);
}

}  // namespace pagora::workspace
