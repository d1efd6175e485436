/// Reading the manuscript structure of a project: books, chapters, live scenes and scene outlines.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/columns.h"
#include "workspace/manuscript_records.h"

namespace pagora::workspace {

/// A live scene with its point-of-view character's name, for outlines.
struct SceneOutlineRow {
    std::string id;
    std::string chapter_id;
    std::int32_t sort_order = 0;
    std::string synopsis;
    std::optional<std::string> pov_character_name;
    bool synopsis_stale = false;
};

/// The column lists of the records, each read by its row_to_… mapper.
/// id, name, sort_order, status, synopsis, concept, blurb, word_count, cover_image
const db::Columns<Book>& book_columns();
/// id, book_id, name, sort_order, chapter_type, summary, word_count
const db::Columns<Chapter>& chapter_columns();
/// id, chapter_id, sort_order, status, synopsis, outline_notes, pov_character_id, location_id, event_id,
/// event_position, scene_type, character_ids, item_ids, tags, word_count, manuscript_path, synopsis_stale
const db::Columns<Scene>& scene_columns();
/// s.id, s.chapter_id, s.sort_order, s.synopsis, c.name (the point-of-view character), s.synopsis_stale
const db::Columns<SceneOutlineRow>& scene_outline_columns();

Book row_to_book(const db::Row& row);
Chapter row_to_chapter(const db::Row& row);
Scene row_to_scene(const db::Row& row);
SceneOutlineRow row_to_scene_outline(const db::Row& row);

/// Every book, by position.
std::vector<Book> list_books(SQLite::Database& conn);
/// Every chapter, by its book's position, then its own.
std::vector<Chapter> list_chapters(SQLite::Database& conn);
/// Every live scene, by the text of its chapter id, then its position.
std::vector<Scene> list_scenes(SQLite::Database& conn);
/// The three lists together; the first failure ends it.
WorkspaceData load_manuscript_tree(SQLite::Database& conn);
/// Every live scene's outline, in the order of list_scenes.
std::vector<SceneOutlineRow> select_scene_outlines(SQLite::Database& conn);

/// The chapter numbers of one book as the author reads them: its chapters by position, counting from 1
/// those that are not front matter; front-matter pages have none.
std::unordered_map<std::string, std::optional<std::int32_t>> chapter_numbers(const std::vector<Chapter>& chapters,
                                                                             const std::string& book_id);

/// Stable ascending sort of scene references on sort_order.
void sort_refs_by_sort_order(std::vector<const Scene*>& scenes);

}  // namespace pagora::workspace
