#include "workspace/structure_queries.h"

#include "workspace/sql_access.h"

namespace pagora::workspace {

Book row_to_book(const SQLite::Statement& row) {
    Book book;
    book.id = sql::text(row, 0);
    book.name = sql::text(row, 1);
    book.sort_order = sql::int32(row, 2);
    book.status = sql::text(row, 3);
    book.synopsis = sql::text(row, 4);
    book.concept_ = sql::text(row, 5);
    book.blurb = sql::text(row, 6);
    book.word_count = sql::int32(row, 7);
    book.cover_image = sql::text(row, 8);
    return book;
}

Chapter row_to_chapter(const SQLite::Statement& row) {
    Chapter chapter;
    chapter.id = sql::text(row, 0);
    chapter.book_id = sql::text(row, 1);
    chapter.name = sql::text(row, 2);
    chapter.sort_order = sql::int32(row, 3);
    chapter.chapter_type = sql::text(row, 4);
    chapter.summary = sql::text(row, 5);
    chapter.word_count = sql::int32(row, 6);
    return chapter;
}

Scene row_to_scene(const SQLite::Statement& row) {
    Scene scene;
    scene.id = sql::text(row, 0);
    scene.chapter_id = sql::text(row, 1);
    scene.sort_order = sql::int32(row, 2);
    scene.status = sql::text(row, 3);
    scene.synopsis = sql::text(row, 4);
    scene.outline_notes = sql::text(row, 5);
    scene.pov_character_id = sql::optional_text(row, 6);
    scene.location_id = sql::optional_text(row, 7);
    scene.event_id = sql::optional_text(row, 8);
    scene.event_position = sql::text(row, 9);
    scene.scene_type = sql::text(row, 10);
    scene.character_ids = sql::text(row, 11);
    scene.item_ids = sql::text(row, 12);
    scene.tags = sql::text(row, 13);
    scene.word_count = sql::int32(row, 14);
    scene.manuscript_path = sql::text(row, 15);
    scene.synopsis_stale = sql::lenient_flag(row, 16);
    return scene;
}

SceneOutlineRow row_to_scene_outline(const SQLite::Statement& row) {
    SceneOutlineRow outline;
    outline.id = sql::text(row, 0);
    outline.chapter_id = sql::text(row, 1);
    outline.sort_order = sql::int32(row, 2);
    outline.synopsis = sql::text(row, 3);
    outline.pov_character_name = sql::optional_text(row, 4);
    outline.synopsis_stale = sql::lenient_flag(row, 5);
    return outline;
}

namespace {

template <class Mapper>
auto read_all(SQLite::Database& db, const char* query, Mapper mapper) {
    return sql::guarded([&] {
        SQLite::Statement statement(db, query);
        std::vector<decltype(mapper(statement))> out;
        while (statement.executeStep()) out.push_back(mapper(statement));
        return out;
    });
}

}  // namespace

std::vector<Book> list_books(SQLite::Database& db) {
    return read_all(db,
                    "SELECT id, name, sort_order, status, synopsis, concept, blurb, word_count, cover_image "
                    "FROM books ORDER BY sort_order",
                    row_to_book);
}

std::vector<Chapter> list_chapters(SQLite::Database& db) {
    return read_all(db,
                    "SELECT c.id, c.book_id, c.name, c.sort_order, c.chapter_type, c.summary, c.word_count "
                    "FROM chapters c JOIN books b ON c.book_id = b.id ORDER BY b.sort_order, c.sort_order",
                    row_to_chapter);
}

std::vector<Scene> list_scenes(SQLite::Database& db) {
    return read_all(db,
                    "SELECT id, chapter_id, sort_order, status, synopsis, outline_notes, pov_character_id, "
                    "location_id, event_id, event_position, scene_type, character_ids, item_ids, tags, word_count, "
                    "manuscript_path, synopsis_stale FROM scenes WHERE deleted_at IS NULL "
                    "ORDER BY chapter_id, sort_order",
                    row_to_scene);
}

WorkspaceData load_manuscript_tree(SQLite::Database& db) {
    WorkspaceData data;
    data.books = list_books(db);
    data.chapters = list_chapters(db);
    data.scenes = list_scenes(db);
    return data;
}

std::vector<SceneOutlineRow> select_scene_outlines(SQLite::Database& db) {
    return read_all(db,
                    "SELECT s.id, s.chapter_id, s.sort_order, s.synopsis, c.name, s.synopsis_stale FROM scenes s "
                    "LEFT JOIN characters c ON c.id = s.pov_character_id WHERE s.deleted_at IS NULL "
                    "ORDER BY s.chapter_id, s.sort_order",
                    row_to_scene_outline);
}

void sort_refs_by_sort_order(std::vector<const Scene*>& scenes) { sort_by_sort_order_ref(scenes); }

}  // namespace pagora::workspace
