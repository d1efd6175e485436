/*
 * Reads books, chapters and live scenes into records. One static column table per record both
 * supplies the SELECT list and maps the row, so a column is added or moved in one place. The list
 * functions join that text to their FROM and ORDER BY clauses and pass the row mapper to
 * db::query_list. chapter_numbers works on chapters already in memory and runs no query.
 */
#include "workspace/structure_queries.h"

#include <algorithm>

#include "database/access.h"

namespace pagora::workspace {

const db::Columns<Book>& book_columns() {
    using db::column;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ makes this first initialisation thread-safe.
    static const db::Columns<Book> columns{
        column("id", &Book::id),
        column("name", &Book::name),
        column("sort_order", &Book::sort_order),
        column("status", &Book::status),
        column("synopsis", &Book::synopsis),
        column("concept", &Book::concept_),
        column("blurb", &Book::blurb),
        column("word_count", &Book::word_count),
        column("cover_image", &Book::cover_image),
    };
    return columns;
}

const db::Columns<Chapter>& chapter_columns() {
    using db::column;
    static const db::Columns<Chapter> columns{
        column("id", &Chapter::id),
        column("book_id", &Chapter::book_id),
        column("name", &Chapter::name),
        column("sort_order", &Chapter::sort_order),
        column("chapter_type", &Chapter::chapter_type),
        column("summary", &Chapter::summary),
        column("word_count", &Chapter::word_count),
    };
    return columns;
}

const db::Columns<Scene>& scene_columns() {
    using db::column;
    static const db::Columns<Scene> columns{
        column("id", &Scene::id),
        column("chapter_id", &Scene::chapter_id),
        column("sort_order", &Scene::sort_order),
        column("status", &Scene::status),
        column("synopsis", &Scene::synopsis),
        column("outline_notes", &Scene::outline_notes),
        column("pov_character_id", &Scene::pov_character_id),
        column("location_id", &Scene::location_id),
        column("event_id", &Scene::event_id),
        column("event_position", &Scene::event_position),
        column("scene_type", &Scene::scene_type),
        column("character_ids", &Scene::character_ids),
        column("item_ids", &Scene::item_ids),
        column("tags", &Scene::tags),
        column("word_count", &Scene::word_count),
        column("manuscript_path", &Scene::manuscript_path),
        column("synopsis_stale", &Scene::synopsis_stale, db::Read::lenient_flag32),
    };
    return columns;
}

const db::Columns<SceneOutlineRow>& scene_outline_columns() {
    using db::column;
    // The names carry the aliases s and c because scenes and characters both have an id column;
    // select_scene_outlines must use the same aliases in its FROM clause.
    static const db::Columns<SceneOutlineRow> columns{
        column("s.id", &SceneOutlineRow::id),
        column("s.chapter_id", &SceneOutlineRow::chapter_id),
        column("s.sort_order", &SceneOutlineRow::sort_order),
        column("s.synopsis", &SceneOutlineRow::synopsis),
        column("c.name", &SceneOutlineRow::pov_character_name),
        column("s.synopsis_stale", &SceneOutlineRow::synopsis_stale, db::Read::lenient_flag32),
    };
    return columns;
}

Book row_to_book(const db::Row& row) { return book_columns().read(row); }
Chapter row_to_chapter(const db::Row& row) { return chapter_columns().read(row); }
Scene row_to_scene(const db::Row& row) { return scene_columns().read(row); }
SceneOutlineRow row_to_scene_outline(const db::Row& row) { return scene_outline_columns().read(row); }

std::vector<Book> list_books(SQLite::Database& conn) {
    return db::query_list(conn,
                    "SELECT " + book_columns().list() + " FROM books ORDER BY sort_order",
                    row_to_book);
}

std::vector<Chapter> list_chapters(SQLite::Database& conn) {
    // The join supplies the book's sort_order for the ordering, and as an inner join it leaves out
    // a chapter whose book_id matches no book.
    return db::query_list(conn,
                    "SELECT " + chapter_columns().list_of("c") +
                        " FROM chapters c JOIN books b ON c.book_id = b.id ORDER BY b.sort_order, c.sort_order",
                    row_to_chapter);
}

std::vector<Scene> list_scenes(SQLite::Database& conn) {
    // Sorting by chapter_id keeps a chapter's scenes together, but the groups do not follow the
    // chapters' own sort_order.
    return db::query_list(conn,
                    "SELECT " + scene_columns().list() +
                        " FROM scenes WHERE deleted_at IS NULL ORDER BY chapter_id, sort_order",
                    row_to_scene);
}

WorkspaceData load_manuscript_tree(SQLite::Database& conn) {
    WorkspaceData data;
    // These are three separate statements, sure to see the same state of the database only when
    // the caller holds a transaction around them.
    data.books = list_books(conn);
    data.chapters = list_chapters(conn);
    data.scenes = list_scenes(conn);
    return data;
}

std::vector<SceneOutlineRow> select_scene_outlines(SQLite::Database& conn) {
    // The LEFT JOIN keeps a scene whose pov_character_id is null or matches no character; c.name
    // is then NULL, which the optional pov_character_name can hold.
    return db::query_list(conn,
                    "SELECT " + scene_outline_columns().list() +
                        " FROM scenes s LEFT JOIN characters c ON c.id = s.pov_character_id WHERE s.deleted_at IS NULL "
                    "ORDER BY s.chapter_id, s.sort_order",
                    row_to_scene_outline);
}

void sort_refs_by_sort_order(std::vector<const Scene*>& scenes) { sort_by_sort_order_ref(scenes); }

std::unordered_map<std::string, std::optional<std::int32_t>> chapter_numbers(const std::vector<Chapter>& chapters,
                                                                             const std::string& book_id) {
    // Pointers into the caller's vector leave its order untouched and are used only within this
    // call.
    std::vector<const Chapter*> own;
    for (const Chapter& chapter : chapters) {
        if (chapter.book_id == book_id) own.push_back(&chapter);
    }
    // Chapters with equal sort_order keep their input order, so ties are numbered in that order.
    std::stable_sort(own.begin(), own.end(), [](const Chapter* a, const Chapter* b) { return a->sort_order < b->sort_order; });
    std::unordered_map<std::string, std::optional<std::int32_t>> numbers;
    std::int32_t next = 1;
    for (const Chapter* chapter : own) {
        // Front matter does not advance next: positions 0 (front matter), 1 and 2 give no number,
        // 1 and 2. For a repeated id emplace keeps the first entry, though next++ has already run.
        if (chapter->chapter_type == front_matter_type) numbers.emplace(chapter->id, std::nullopt);
        else numbers.emplace(chapter->id, next++);
    }
    return numbers;
}

}  // namespace pagora::workspace
