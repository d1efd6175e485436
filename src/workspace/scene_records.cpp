/*
 * Builds the in-memory record of a new scene, derives its manuscript path from its id, and maps
 * the record's members to JSON names.
 */
#include "json/record.h"
#include "workspace/manuscript_records.h"

namespace pagora::workspace {

Scene new_scene(std::string id, std::string chapter_id, std::int32_t sort_order) {
    Scene scene;
    // The path must be built before the id is moved from on the next line.
    scene.manuscript_path = manuscript_path_for(id);
    scene.id = std::move(id);
    scene.chapter_id = std::move(chapter_id);
    scene.sort_order = sort_order;
    // Inserting a new scene stores only its id, chapter, position and path. The returned record
    // therefore matches the row only while these values agree with the table's defaults. The three
    // lists are kept as JSON text, hence "[]".
    scene.status = "draft";
    scene.event_position = "during";
    scene.scene_type = "none";
    scene.character_ids = "[]";
    scene.item_ids = "[]";
    scene.tags = "[]";
    return scene;
}

// Reconciliation relies on this form: it strips ".md" from a file name and expects the scene id,
// so "s1" must give "manuscripts/s1.md".
std::string manuscript_path_for(const std::string& scene_id) { return "manuscripts/" + scene_id + ".md"; }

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

}  // namespace pagora::workspace
