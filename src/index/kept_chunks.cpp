/*
 * Answers vector searches from a table of chunks held in memory for one store at a time. A search
 * gets the table from current_chunks under the mutex, which reopens the store or reads it again
 * when needed, and then scores it outside the lock. The table is const and shared, so a running
 * search keeps its own even when another search replaces it.
 */
#include "index/kept_chunks.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/app_error.h"
#include "files/file_identity.h"
#include "index/vector_store.h"
#include "json/record.h"

using pagora::db::ChunkHit;
using pagora::files::FileIdentity;
using pagora::files::file_identity;

namespace pagora::index {
namespace {

using KeptChunk = StoredChunk;

// The connection is kept with the chunks because a data version can only be compared with an
// earlier one from the same connection.
struct KeptStore {
    std::filesystem::path vectors_dir;
    FileIdentity file;
    std::unique_ptr<VectorStore> store;
    std::optional<std::int64_t> data_version;
    std::shared_ptr<const std::vector<KeptChunk>> chunks;
};

// Guards `kept` and the use of its connection.
std::mutex kept_mutex;
std::optional<KeptStore> kept;

/// The chunks of the store as they are now, read again only when it changed. Holds kept_mutex.
std::shared_ptr<const std::vector<KeptChunk>> current_chunks(const std::filesystem::path& vectors_dir) {
    const std::filesystem::path file = vectors_dir / "embeddings.sqlite";
    std::optional<FileIdentity> identity = file_identity(file);
    if (!kept || kept->vectors_dir != vectors_dir || !identity || kept->file != *identity) {
        kept.reset();
        auto store = std::make_unique<VectorStore>(open_vector_store(vectors_dir));
        // Taken again after opening, because the first answer may be empty or belong to a file
        // replaced since.
        identity = file_identity(file);
        if (!identity) throw AppError::io(fmt::format("Vectors DB: {} is missing", file.string()));
        // The empty version and table force the read below.
        kept = KeptStore{vectors_dir, *identity, std::move(store), std::nullopt, nullptr};
    }
    // The version is read before the chunks: a commit between the two leaves the older version
    // noted, so the next search reads again. In the other order that commit would be missed.
    const std::int64_t version = store_data_version(*kept->store);
    if (!kept->chunks || kept->data_version != version) {
        kept->chunks = std::make_shared<const std::vector<KeptChunk>>(read_all_chunks(*kept->store));
        kept->data_version = version;
    }
    return kept->chunks;
}

}  // namespace

std::vector<ChunkHit> search_kept_chunks(const std::filesystem::path& vectors_dir, const std::vector<float>& query,
                                         std::size_t limit) {
    std::shared_ptr<const std::vector<KeptChunk>> chunks;
    {
        std::lock_guard lock(kept_mutex);
        try {
            chunks = current_chunks(vectors_dir);
        } catch (...) {
            // After a failure nothing half refreshed is kept, and the next search opens the store
            // anew.
            kept.reset();
            throw;
        }
    }
    // Scored and ordered as vector_search_chunks orders them; only the best are copied. A light hit
    // carries its chunk's position in the kept table as its chunk_index.
    std::vector<ChunkHit> scored;
    scored.reserve(chunks->size());
    for (std::size_t index = 0; index < chunks->size(); ++index) {
        ChunkHit light;
        light.chunk_index = static_cast<std::int32_t>(index);
        light.score = cosine_similarity(query, (*chunks)[index].embedding);
        scored.push_back(std::move(light));
    }
    sort_by_score_descending(scored);
    if (scored.size() > limit) scored.resize(limit);
    std::vector<ChunkHit> hits;
    hits.reserve(scored.size());
    for (const ChunkHit& light : scored) {
        // Copied, as the table is shared; the copy also brings back the chunk's real chunk_index
        // in place of the table position.
        ChunkHit hit = (*chunks)[static_cast<std::size_t>(light.chunk_index)].hit;
        hit.score = light.score;
        hits.push_back(std::move(hit));
    }
    return hits;
}

}  // namespace pagora::index
