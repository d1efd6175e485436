// What a turn's retrieval reads of the index before any search: its statistics and every chunk of the
// scope's scenes, chapters or chapter names.
#include "chat_turn/scoped_chunks.h"

#include "index/vector_store.h"

using pagora::db::ChunkHit;
using pagora::db::CollectionStats;

namespace pagora::chat_turn {

// Serves the trace alone: it returns nothing, and a failure while reading the statistics is
// swallowed so that it cannot stop the turn.
void trace_vector_index(Tracer& tracer, index::VectorStore& store) {
    try {
        index::IndexStats stats = index::vector_index_stats(store);
        nlohmann::json collections = nlohmann::json::array();
        for (const CollectionStats& collection : stats.collections) {
            collections.push_back({{"name", collection.collection}, {"chunks", collection.chunk_count}});
        }
        record_trace_step(tracer, "vector_db_info",
                          {{"total_chunks", stats.total_chunks}, {"collections", std::move(collections)}});
    } catch (const std::exception&) {
        // Without statistics retrieval goes on.
    }
}

std::vector<index::RetrievedChunk> scoped_chunks(const RetrievalScope& scope, Tracer& tracer,
                                                 index::VectorStore& store) {
    // Scenes win over chapters when a scope has both, so the narrower choice is not widened to
    // whole chapters. With neither there is no field, and the function returns empty without a
    // trace step.
    const char* field = !scope.scene_ids.empty() ? "scene_id" : !scope.chapter_ids.empty() ? "chapter_id" : nullptr;
    std::vector<index::RetrievedChunk> found;
    if (!field) return found;
    // The string_view makes this a comparison of text; two char pointers would compare addresses.
    const std::vector<std::string>& values = field == std::string_view("scene_id") ? scope.scene_ids : scope.chapter_ids;
    // Chunks follow the order of the ids in the scope and, within one id, the order the store
    // returns. Nothing is sorted or deduplicated here, so an id listed twice brings its chunks
    // twice.
    for (const std::string& value : values) {
        for (ChunkHit& hit : index::chunks_by_metadata(store, field, value)) {
            found.push_back(index::retrieved_from_hit(std::move(hit)));
        }
    }
    record_trace_step(tracer, "metadata_retrieval",
                      {{"field", field}, {"ids", values}, {"total_chunks", found.size()}});
    // Names are a second attempt, made only when the ids together found nothing. If one of two
    // chapter ids yields 4 chunks and the other none, those 4 are the result and the names are not
    // tried.
    if (found.empty() && !scope.chapter_names.empty()) {
        record_trace_step(tracer, "metadata_id_miss",
                          "Chapter IDs not found in index — trying chapter_name match (index may need rebuilding)");
        for (const std::string& name : scope.chapter_names) {
            for (ChunkHit& hit : index::chunks_by_metadata(store, "chapter_name", name)) {
                found.push_back(index::retrieved_from_hit(std::move(hit)));
            }
        }
        if (!found.empty()) {
            record_trace_step(tracer, "metadata_name_match",
                              {{"chapter_names", scope.chapter_names}, {"chunks_found", found.size()}});
        }
    }
    // Reached after both attempts. The search named in the message is not run here; the empty
    // result is what tells the caller that nothing was found.
    if (found.empty()) {
        record_trace_step(tracer, "metadata_fallback",
                          "No chunks found for this chapter — index may need rebuilding. Falling back to semantic "
                          "search.");
    } else {
        record_trace_step(tracer, "metadata_result",
                          {{"action", "returning all scoped chunks in narrative order"}, {"count", found.size()}});
    }
    return found;
}

}  // namespace pagora::chat_turn
