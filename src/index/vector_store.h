/// A project's vector store: embeddings.sqlite in the working directory's "vectors" folder, holding
/// every indexed chunk with its embedding and one status row per indexed document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/records/index_records.h"
#include "database/statement.h"

namespace pagora::index {

/// One index_status row.
struct IndexStatus {
    std::string source_path;
    std::string collection;
    std::string content_hash;
    std::string embedding_model;
    std::string indexed_at;
    std::int64_t chunk_count = 0;
};

struct IndexStats {
    std::int64_t total_chunks = 0;
    std::int64_t total_files = 0;
    std::vector<db::CollectionStats> collections;
};

/// An open connection with its statement cache; the caller owns it and closes it by dropping it.
class VectorStore {
public:
    explicit VectorStore(SQLite::Database connection);
    SQLite::Database& connection() { return *connection_; }
    /// The connection's cached statement for `sql` (throws db::Error).
    db::Statement& cached(std::string_view sql) { return cache_->get(sql); }

private:
    std::unique_ptr<SQLite::Database> connection_;
    std::unique_ptr<db::StatementCache> cache_;
};

/// Creates the folder, opens (or creates) "embeddings.sqlite" in it with a 5-second busy wait and runs
/// the schema. "io" when the folder cannot be made; "Vectors DB: {}", "Vector schema init failed: {}".
VectorStore open_vector_store(const std::filesystem::path& vectors_dir);

/// The status row of a document; none also when the query fails after preparing.
std::optional<IndexStatus> get_index_status_row(VectorStore& store, std::string_view source_path);
/// Deletes a document's chunks; answers how many went ("Delete by source failed: {}").
int delete_chunks_for_source(VectorStore& store, std::string_view source_path);
/// "Delete status failed: {}".
void delete_index_status_for_source(VectorStore& store, std::string_view source_path);

/// The chunk and file counts. A failing count fails with "Stats query failed: {}", as does preparing the
/// per-collection query; then "Stats query failed: {}", "Stats map failed: {}" or "Stats collect failed: {}".
IndexStats vector_index_stats(VectorStore& store);

/// The chunks whose metadata holds the text `value` under `key` ("scene_id", "chapter_id" or
/// "chapter_name"; any other key fails), by source path and chunk index, each with score 1.0.
std::vector<db::ChunkHit> chunks_by_metadata(VectorStore& store, std::string_view key, std::string_view value);

/// SQLite's data version of the store's connection: it changes when another connection commits. Fails
/// with "Search query failed: {}".
std::int64_t store_data_version(VectorStore& store);

/// A stored chunk with its decoded embedding.
struct StoredChunk {
    db::ChunkHit hit;
    std::vector<float> embedding;
};

/// Every chunk in the scan's order; fails with "Prepare search failed: {}", "Search query failed: {}" or
/// "Row read failed: {}".
std::vector<StoredChunk> read_all_chunks(VectorStore& store);

/// Every chunk scored by cosine similarity to the query, best first (equal scores, NaN included, keep
/// the scan's order), at most `limit` of them.
std::vector<db::ChunkHit> vector_search_chunks(VectorStore& store, const std::vector<float>& query, std::size_t limit);

/// Cosine similarity over the shorter length, summed in float in index order; 0 for a zero norm.
float cosine_similarity(const std::vector<float>& query, const std::vector<float>& stored);
/// Little-endian 32-bit floats; 1 to 3 trailing bytes are ignored.
std::vector<float> decode_embedding(std::string_view bytes);
std::string encode_embedding(const std::vector<float>& vector);

/// Stable sort of hits by score, highest first; a NaN score compares equal to every score.
void sort_by_score_descending(std::vector<db::ChunkHit>& hits);

}  // namespace pagora::index
