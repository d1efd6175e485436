#include "workspace/structure_queries.h"

#include "database/access.h"

namespace pagora::workspace {

Book row_to_book(const db::Row& row) {
    Book book;
    book.id = row.text(0);
    book.name = row.text(1);
    book.sort_order = row.int32(2);
    book.status = row.text(3);
    book.synopsis = row.text(4);
    book.concept_ = row.text(5);
    book.blurb = row.text(6);
    book.word_count = row.int32(7);
    book.cover_image = row.text(8);
    return book;
}

Chapter row_to_chapter(const db::Row& row) {
    Chapter chapter;
    chapter.id = row.text(0);
    chapter.book_id = row.text(1);
    chapter.name = row.text(2);
    chapter.sort_order = row.int32(3);
    chapter.chapter_type = row.text(4);
    chapter.summary = row.text(5);
    chapter.word_count = row.int32(6);
    return chapter;
}

Scene row_to_scene(const db::Row& row) {
    Scene scene;
    scene.id = row.text(0);
    scene.chapter_id = row.text(1);
    scene.sort_order = row.int32(2);
    scene.status = row.text(3);
    scene.synopsis = row.text(4);
    scene.outline_notes = row.text(5);
    scene.pov_character_id = row.optional_text(6);
    scene.location_id = row.optional_text(7);
    scene.event_id = row.optional_text(8);
    scene.event_position = row.text(9);
    scene.scene_type = row.text(10);
    scene.character_ids = row.text(11);
    scene.item_ids = row.text(12);
    scene.tags = row.text(13);
    scene.word_count = row.int32(14);
    scene.manuscript_path = row.text(15);
    scene.synopsis_stale = row.lenient_flag32(16);
    return scene;
}

SceneOutlineRow row_to_scene_outline(const db::Row& row) {
    SceneOutlineRow outline;
    outline.id = row.text(0);
    outline.chapter_id = row.text(1);
    outline.sort_order = row.int32(2);
    outline.synopsis = row.text(3);
    outline.pov_character_name = row.optional_text(4);
    outline.synopsis_stale = row.lenient_flag32(5);
    return outline;
}

std::vector<Book> list_books(SQLite::Database& conn) {
    return db::query_list(conn,
                    "SELECT id, name, sort_order, status, synopsis, concept, blurb, word_count, cover_image "
                    "FROM books ORDER BY sort_order",
                    row_to_book);
}

std::vector<Chapter> list_chapters(SQLite::Database& conn) {
    return db::query_list(conn,
                    "SELECT c.id, c.book_id, c.name, c.sort_order, c.chapter_type, c.summary, c.word_count "
                    "FROM chapters c JOIN books b ON c.book_id = b.id ORDER BY b.sort_order, c.sort_order",
                    row_to_chapter);
}

std::vector<Scene> list_scenes(SQLite::Database& conn) {
    return db::query_list(conn,
                    "SELECT id, chapter_id, sort_order, status, synopsis, outline_notes, pov_character_id, "
                    "location_id, event_id, event_position, scene_type, character_ids, item_ids, tags, word_count, "
                    "manuscript_path, synopsis_stale FROM scenes WHERE deleted_at IS NULL "
                    "ORDER BY chapter_id, sort_order",
                    row_to_scene);
}

WorkspaceData load_manuscript_tree(SQLite::Database& conn) {
    WorkspaceData data;
    data.books = list_books(conn);
    data.chapters = list_chapters(conn);
    data.scenes = list_scenes(conn);
    return data;
}

std::vector<SceneOutlineRow> select_scene_outlines(SQLite::Database& conn) {
    return db::query_list(conn,
                    "SELECT s.id, s.chapter_id, s.sort_order, s.synopsis, c.name, s.synopsis_stale FROM scenes s "
                    "LEFT JOIN characters c ON c.id = s.pov_character_id WHERE s.deleted_at IS NULL "
                    "ORDER BY s.chapter_id, s.sort_order",
                    row_to_scene_outline);
}

void sort_refs_by_sort_order(std::vector<const Scene*>& scenes) { sort_by_sort_order_ref(scenes); }

}  // namespace pagora::workspace
