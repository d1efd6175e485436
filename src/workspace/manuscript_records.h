/// Books, chapters and scenes as the program passes them around, and their JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record_fwd.h"

namespace pagora::workspace {

/// One row of `books`.
struct Book {
    std::string id;
    std::string name;
    std::int32_t sort_order = 0;
    std::string status;
    std::string synopsis;
    std::string concept_;  // "concept" is a keyword
    std::string blurb;
    std::int32_t word_count = 0;
    std::string cover_image;
};

/// One row of `chapters`.
struct Chapter {
    std::string id;
    std::string book_id;
    std::string name;
    std::int32_t sort_order = 0;
    std::string chapter_type;
    std::string summary;
    std::int32_t word_count = 0;
};

/// One row of `scenes`; the prose lives in the file named by `manuscript_path`.
struct Scene {
    std::string id;
    std::string chapter_id;
    std::int32_t sort_order = 0;
    std::string status;
    std::string synopsis;
    std::string outline_notes;
    std::optional<std::string> pov_character_id;
    std::optional<std::string> location_id;
    std::optional<std::string> event_id;
    std::string event_position;
    std::string scene_type;
    /// JSON array texts, kept exactly as stored.
    std::string character_ids;
    std::string item_ids;
    std::string tags;
    std::int32_t word_count = 0;
    std::string manuscript_path;
    bool synopsis_stale = false;
};

/// The whole manuscript of a project as three flat lists.
struct WorkspaceData {
    std::vector<Book> books;
    std::vector<Chapter> chapters;
    std::vector<Scene> scenes;
};

/// A new book with the chapters and scenes made for it.
struct BookWithContents {
    Book book;
    std::vector<Chapter> chapters;
    std::vector<Scene> scenes;
};

/// A new chapter with its first scene.
struct ChapterWithScene {
    Chapter chapter;
    Scene scene;
};

inline constexpr const char* front_matter_type = "front_matter";
inline constexpr const char* regular_type = "regular";

/// A scene as a fresh insert leaves it: the column defaults around the given values.
Scene new_scene(std::string id, std::string chapter_id, std::int32_t sort_order);
/// "manuscripts/{id}.md"
std::string manuscript_path_for(const std::string& scene_id);

const json::Record<Book>& json_record(const Book*);
const json::Record<Chapter>& json_record(const Chapter*);
const json::Record<Scene>& json_record(const Scene*);
const json::Record<WorkspaceData>& json_record(const WorkspaceData*);
const json::Record<BookWithContents>& json_record(const BookWithContents*);
const json::Record<ChapterWithScene>& json_record(const ChapterWithScene*);

// get_workspace_data answers its value's text, written straight from these records.
void json_text_record(const Book*);
void json_text_record(const Chapter*);
void json_text_record(const Scene*);
void json_text_record(const WorkspaceData*);

// Stable ascending sorts on sort_order; equal positions keep their order.
void sort_by_sort_order_ref(std::vector<const Scene*>& scenes);
void sort_by_sort_order_ref_120(std::vector<const Chapter*>& chapters);
void sort_by_sort_order_352(std::vector<Scene>& scenes);
void sort_by_sort_order_128(std::vector<Chapter>& chapters);

}  // namespace pagora::workspace
