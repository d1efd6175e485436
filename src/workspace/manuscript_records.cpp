#include "json/record.h"
#include "workspace/manuscript_records.h"

#include <algorithm>

namespace pagora::workspace {

Scene new_scene(std::string id, std::string chapter_id, std::int32_t sort_order) {
    Scene scene;
    scene.manuscript_path = manuscript_path_for(id);
    scene.id = std::move(id);
    scene.chapter_id = std::move(chapter_id);
    scene.sort_order = sort_order;
    scene.status = "draft";
    scene.event_position = "during";
    scene.scene_type = "none";
    scene.character_ids = "[]";
    scene.item_ids = "[]";
    scene.tags = "[]";
    return scene;
}

std::string manuscript_path_for(const std::string& scene_id) { return "manuscripts/" + scene_id + ".md"; }

const json::Record<Book>& json_record(const Book*) {
    static const json::Record<Book> record{"Book", {
        json::field("id", &Book::id),
        json::field("name", &Book::name),
        json::field("sort_order", &Book::sort_order),
        json::field("status", &Book::status),
        json::field("synopsis", &Book::synopsis),
        json::field("concept", &Book::concept_),
        json::field("blurb", &Book::blurb),
        json::field("word_count", &Book::word_count),
        json::field("cover_image", &Book::cover_image),
    }};
    return record;
}

const json::Record<Chapter>& json_record(const Chapter*) {
    static const json::Record<Chapter> record{"Chapter", {
        json::field("id", &Chapter::id),
        json::field("book_id", &Chapter::book_id),
        json::field("name", &Chapter::name),
        json::field("sort_order", &Chapter::sort_order),
        json::field("chapter_type", &Chapter::chapter_type),
        json::field("summary", &Chapter::summary),
        json::field("word_count", &Chapter::word_count),
    }};
    return record;
}

const json::Record<Scene>& json_record(const Scene*) {
    static const json::Record<Scene> record{"Scene", {
        json::field("id", &Scene::id),
        json::field("chapter_id", &Scene::chapter_id),
        json::field("sort_order", &Scene::sort_order),
        json::field("status", &Scene::status),
        json::field("synopsis", &Scene::synopsis),
        json::field("outline_notes", &Scene::outline_notes),
        json::field("pov_character_id", &Scene::pov_character_id),
        json::field("location_id", &Scene::location_id),
        json::field("event_id", &Scene::event_id),
        json::field("event_position", &Scene::event_position),
        json::field("scene_type", &Scene::scene_type),
        json::field("character_ids", &Scene::character_ids),
        json::field("item_ids", &Scene::item_ids),
        json::field("tags", &Scene::tags),
        json::field("word_count", &Scene::word_count),
        json::field("manuscript_path", &Scene::manuscript_path),
        json::field("synopsis_stale", &Scene::synopsis_stale),
    }};
    return record;
}

const json::Record<WorkspaceData>& json_record(const WorkspaceData*) {
    static const json::Record<WorkspaceData> record{"WorkspaceData", {
        json::field("books", &WorkspaceData::books),
        json::field("chapters", &WorkspaceData::chapters),
        json::field("scenes", &WorkspaceData::scenes),
    }};
    return record;
}

const json::Record<BookWithContents>& json_record(const BookWithContents*) {
    static const json::Record<BookWithContents> record{"BookWithContents", {
        json::field("book", &BookWithContents::book),
        json::field("chapters", &BookWithContents::chapters),
        json::field("scenes", &BookWithContents::scenes),
    }};
    return record;
}

const json::Record<ChapterWithScene>& json_record(const ChapterWithScene*) {
    static const json::Record<ChapterWithScene> record{"ChapterWithScene", {
        json::field("chapter", &ChapterWithScene::chapter),
        json::field("scene", &ChapterWithScene::scene),
    }};
    return record;
}

namespace {
constexpr auto by_position = [](const auto& a, const auto& b) { return a.sort_order < b.sort_order; };
constexpr auto by_position_ref = [](const auto* a, const auto* b) { return a->sort_order < b->sort_order; };
}  // namespace

void sort_by_sort_order_ref(std::vector<const Scene*>& scenes) {
    std::stable_sort(scenes.begin(), scenes.end(), by_position_ref);
}
void sort_by_sort_order_ref_120(std::vector<const Chapter*>& chapters) {
    std::stable_sort(chapters.begin(), chapters.end(), by_position_ref);
}
void sort_by_sort_order_352(std::vector<Scene>& scenes) {
    std::stable_sort(scenes.begin(), scenes.end(), by_position);
}
void sort_by_sort_order_128(std::vector<Chapter>& chapters) {
    std::stable_sort(chapters.begin(), chapters.end(), by_position);
}

}  // namespace pagora::workspace
