/*
 * Builds the JSON that goes with scene indexing: the outcome reported to callers, and the metadata
 * that the indexer later stores beside each chunk of the scene.
 */
#include "index/scene_indexer.h"

namespace pagora::index {

json::Json SceneIndexOutcome::to_json() const {
    json::Json out = json::Json::object();
    switch (kind) {
    case Kind::unchanged: out["type"] = "unchanged"; break;
    case Kind::indexed:
        out["type"] = "indexed";
        out["chunks"] = chunks;
        break;
    case Kind::cleared: out["type"] = "cleared"; break;
    }
    return out;
}

nlohmann::json build_scene_document(const workspace::Scene& scene, const workspace::Chapter& chapter,
                                    const std::string& book_id, const std::string& book_name,
                                    std::int32_t book_sort_order, std::optional<std::int32_t> chapter_number) {
    nlohmann::json metadata = nlohmann::json::object();
    metadata["book_id"] = book_id;
    // Sort orders start at 0 and the stored index at 1; widening before the addition keeps the
    // largest 32-bit value from overflowing.
    metadata["book_index"] = static_cast<std::int64_t>(book_sort_order) + 1;
    metadata["book_name"] = book_name;
    metadata["chapter_id"] = chapter.id;
    // A chapter without a number gets an explicit null, so the key is present either way.
    metadata["chapter_index"] = chapter_number ? nlohmann::json(*chapter_number) : nlohmann::json(nullptr);
    metadata["chapter_name"] = chapter.name;
    metadata["chapter_type"] = chapter.chapter_type;
    metadata["doc_type"] = "manuscript";
    metadata["scene_id"] = scene.id;
    metadata["scene_sort_order"] = static_cast<std::int64_t>(scene.sort_order) + 1;
    return metadata;
}

}  // namespace pagora::index
