#include "app/app_error.h"
#include "workspace/book_lock.h"
#include "workspace/manuscript_paths.h"
#include "workspace/sql_access.h"
#include "workspace/structure_queries.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace {

namespace {

ChapterWithScene with_file(const Root& root, ChapterWithScene made) {
    ensure_manuscript_file(root, made.scene.manuscript_path);
    return made;
}

}  // namespace

ChapterWithScene add_chapter(SQLite::Database& db, const Root& root, const std::string& book_id,
                             const std::string& name) {
    ensure_book_editable(db, book_id);
    return with_file(root, insert_chapter_row(db, book_id, name, regular_type));
}

ChapterWithScene insert_chapter_at(SQLite::Database& db, const Root& root, const std::string& book_id,
                                   const std::string& name, std::int32_t position) {
    ensure_book_editable(db, book_id);
    return with_file(root, insert_chapter_row_at(db, book_id, name, position));
}

void update_chapter(SQLite::Database& db, const std::string& id, const std::string& name, const std::string& summary) {
    ensure_chapter_book_editable(db, id);
    update_chapter_row(db, id, name, summary);
}

void delete_chapter(SQLite::Database& db, const Root& root, const std::string& id, const std::string& book_id) {
    // The lock and the last-chapter rule are those of the chapter's own book, which must be the one given.
    require_chapter_in_book(db, id, book_id);
    ensure_book_editable(db, book_id);
    std::vector<std::string> paths =
        sql::readable_text_list(db, "SELECT manuscript_path FROM scenes WHERE chapter_id = ?1 AND manuscript_path != ''", id);
    delete_chapter_row(db, id, book_id);
    delete_manuscript_files(root, paths);
}

ChapterWithScene duplicate_chapter(SQLite::Database& db, const Root& root, const std::string& source_id) {
    ensure_chapter_book_editable(db, source_id);
    Chapter source = sql::guarded([&] {
        db::Statement read(db, std::string("SELECT ") + chapter_columns + " FROM chapters WHERE id = ?1");
        read.bind_all(source_id);
        if (!read.step()) throw db::Error("Query returned no rows");
        return row_to_chapter(read.row());
    });
    if (source.chapter_type == front_matter_type) {
        throw AppError::invalid("Cannot duplicate the front matter chapter");
    }
    return with_file(root, insert_chapter_row_at(db, source.book_id, source.name + " (copy)", source.sort_order + 1));
}

void reorder_chapters(SQLite::Database& db, const std::vector<std::string>& chapter_ids) {
    reorder_chapter_rows(db, chapter_ids);
}

}  // namespace pagora::workspace
