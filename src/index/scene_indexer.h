/// Keeping one scene's entry in the vector store current: unchanged, re-indexed, or cleared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "index/embedding_client.h"
#include "json/record_fwd.h"
#include "settings/settings.h"
#include "workspace/manuscript_records.h"

namespace pagora::index {

/// What the index commands hand the indexer for one scene. `metadata` is the ChunkMetadata object,
/// kept with its keys in byte order.
struct SceneDocument {
    std::string source_path;
    std::string collection;
    std::string text;
    nlohmann::json metadata;
};

struct SceneIndexOutcome {
    enum class Kind { unchanged, indexed, cleared };
    Kind kind = Kind::unchanged;
    std::uint64_t chunks = 0;
    /// {"type": "unchanged" | "indexed" | "cleared"}, "chunks" after "type" for indexed.
    json::Json to_json() const;
};

/// The ChunkMetadata of a scene (without "heading"): book id, index (sort order + 1) and name, chapter
/// id, number (null when none), name and type, "doc_type" "manuscript", scene id and sort order + 1.
nlohmann::json build_scene_document(const workspace::Scene& scene, const workspace::Chapter& chapter,
                                    const std::string& book_id, const std::string& book_name,
                                    std::int32_t book_sort_order, std::optional<std::int32_t> chapter_number);

/// Indexes one document: unchanged (unless `force`) when its stored hash and model match; otherwise
/// converted, chunked and embedded, and its old rows, new rows and status row replaced in one
/// IMMEDIATE transaction, so that a failure keeps the previous index. No chunks clears the document.
SceneIndexOutcome index_document_chunks(const std::filesystem::path& vectors_dir, const SceneDocument& document,
                                        const EmbeddingClient& client, const settings::Settings& settings, bool force);

/// index_document_chunks without force.
SceneIndexOutcome index_scene_document(const std::filesystem::path& vectors_dir, const SceneDocument& document,
                                       const EmbeddingClient& client, const settings::Settings& settings);

/// Deletes a document's chunks and status row together ("Delete by source failed: {}", "Delete status
/// failed: {}", "Transaction failed: {}", "Commit failed: {}").
void clear_indexed_document(const std::filesystem::path& vectors_dir, const std::string& source_path);

}  // namespace pagora::index
