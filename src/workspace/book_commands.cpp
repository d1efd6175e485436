#include "app/app_error.h"
#include "workspace/book_lock.h"
#include "workspace/manuscript_paths.h"
#include "workspace/sql_access.h"
#include "workspace/structure_queries.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace {

namespace {

BookWithContents with_files(const Root& root, BookWithContents made) {
    for (const Scene& scene : made.scenes) ensure_manuscript_file(root, scene.manuscript_path);
    return made;
}

}  // namespace

WorkspaceData get_workspace_data(SQLite::Database& db) { return load_manuscript_tree(db); }

BookWithContents add_book(SQLite::Database& db, const Root& root, const std::string& name) {
    return with_files(root, insert_book_row(db, name));
}

BookWithContents insert_book_at(SQLite::Database& db, const Root& root, const std::string& name, std::int32_t position) {
    return with_files(root, insert_book_with_front_matter(db, name, position));
}

void update_book_fields(SQLite::Database& db, const std::string& id, const std::string& name, const std::string& status,
                        const std::string& synopsis, const std::string& concept_text, const std::string& blurb) {
    sql::guarded([&] {
        db::Statement stored(db, "SELECT status, name, synopsis, concept, blurb FROM books WHERE id = ?1");
        stored.bind_all(id);
        if (!stored.step()) throw db::Error("Query returned no rows");
        const db::Row row = stored.row();
        std::string stored_status = row.text(0);
        if (is_locking_status(stored_status) && (row.text(1) != name || row.text(2) != synopsis ||
                                                 row.text(3) != concept_text || row.text(4) != blurb)) {
            throw AppError::invalid(lock_message(stored_status));
        }
    });
    sql::execute(db,
                 "UPDATE books SET name = ?2, status = ?3, synopsis = ?4, concept = ?5, blurb = ?6, "
                 "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                 id, name, status, synopsis, concept_text, blurb);
}

void delete_book(SQLite::Database& db, const Root& root, const std::string& id) {
    ensure_book_editable(db, id);
    std::vector<std::string> paths = sql::readable_text_list(
        db,
        "SELECT s.manuscript_path FROM scenes s JOIN chapters c ON c.id = s.chapter_id "
        "WHERE c.book_id = ?1 AND s.manuscript_path != ''",
        id);
    if (sql::single_int(db, "SELECT COUNT(*) FROM books", std::nullopt) < 2) {
        throw AppError::invalid("Cannot delete the last book");
    }
    sql::execute(db, "DELETE FROM books WHERE id = ?1", id);
    delete_manuscript_files(root, paths);
}

BookWithContents duplicate_book(SQLite::Database& db, const Root& root, const std::string& source_id) {
    ensure_book_editable(db, source_id);
    Book source = sql::guarded([&] {
        db::Statement read(db, std::string("SELECT ") + book_columns + " FROM books WHERE id = ?1");
        read.bind_all(source_id);
        if (!read.step()) throw db::Error("Query returned no rows");
        return row_to_book(read.row());
    });
    return with_files(root, insert_book_with_front_matter(db, source.name + " (copy)", source.sort_order + 1));
}

void reorder_books(SQLite::Database& db, const std::vector<std::string>& book_ids) {
    sql::Savepoint change(db);
    for (std::size_t index = 0; index < book_ids.size(); ++index) {
        sql::execute(db, "UPDATE books SET sort_order = ?2 WHERE id = ?1", book_ids[index],
                     static_cast<std::int32_t>(index));
    }
    change.commit();
}

}  // namespace pagora::workspace
