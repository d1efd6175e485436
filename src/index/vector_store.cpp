/*
 * Keeps text chunks with their embeddings, and one status row for each indexed document, in a
 * SQLite file, and ranks the chunks by cosine similarity. `open_vector_store` creates the folder
 * and schema, and the other operations work on the store it returns. A search uses no vector
 * index: it reads the whole chunks table, decodes and scores each row, then sorts in memory. The
 * delete functions open no transaction, so a caller that needs both to succeed or fail together
 * must provide one.
 */
#include "index/vector_store.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "base/app_error.h"
#include "database/access.h"
#include "database/chat_rows.h"
#include "database/connection.h"
#include "database/sql_utils.h"
#include "json/document.h"
#include "json/record.h"

using pagora::db::ChunkHit;
using pagora::db::open_connection;

namespace pagora::index {

namespace {

// Run on each open, hence IF NOT EXISTS throughout. UNIQUE(source_path, chunk_index) allows one
// row per position in a document, and `index_status` has one row per document.
constexpr const char* schema_sql = R"(
CREATE TABLE IF NOT EXISTS chunks (
    id TEXT PRIMARY KEY,
    collection TEXT NOT NULL,
    source_path TEXT NOT NULL,
    chunk_index INTEGER NOT NULL,
    content TEXT NOT NULL,
    metadata_json TEXT NOT NULL DEFAULT '{}',
    embedding BLOB NOT NULL,
    dimensions INTEGER NOT NULL,
    UNIQUE(source_path, chunk_index)
);
CREATE INDEX IF NOT EXISTS idx_chunks_collection ON chunks(collection);
CREATE INDEX IF NOT EXISTS idx_chunks_source ON chunks(source_path);
CREATE TABLE IF NOT EXISTS index_status (
    source_path TEXT PRIMARY KEY,
    collection TEXT NOT NULL,
    content_hash TEXT NOT NULL,
    embedding_model TEXT NOT NULL,
    indexed_at TEXT NOT NULL,
    chunk_count INTEGER NOT NULL
);
)";

constexpr const char* status_sql =
    "SELECT source_path, collection, content_hash, embedding_model, indexed_at, chunk_count\n"
    "             FROM index_status WHERE source_path = ?1";
constexpr const char* collections_sql =
    "SELECT collection, COUNT(*) as chunk_count, COUNT(DISTINCT source_path) as file_count\n"
    "             FROM chunks GROUP BY collection ORDER BY collection";
constexpr const char* metadata_sql =
    "SELECT source_path, chunk_index, content, metadata_json, collection\n"
    "             FROM chunks\n"
    "             WHERE json_extract(metadata_json, ?1) = ?2\n"
    "             ORDER BY source_path, chunk_index";
constexpr const char* search_sql =
    "SELECT source_path, chunk_index, content, metadata_json, embedding, dimensions, collection FROM chunks";

/// Runs `body`, turning a database failure into the invalid AppError of `text`.
template <class Body>
auto failing_as(std::string_view text, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const AppError&) {
        // An `AppError` already has its final message, so it passes through without being wrapped
        // a second time.
        throw;
    } catch (const std::exception& error) {
        // `text` is known only at run time, so its format is checked then; it should hold a single
        // "{}" for the cause.
        throw AppError::invalid(fmt::format(fmt::runtime(text), error.what()));
    }
}

/// A count that cannot be read is an error, never a zero that reads as an empty index.
std::int64_t count_rows(VectorStore& store, const char* sql) {
    return failing_as("Stats query failed: {}", [&] {
        db::Statement& statement = store.cached(sql);
        std::int64_t count = db::query_count(statement);
        statement.reset();
        return count;
    });
}

/// Resets a cached statement when the operation ends, on every path, so that no read stays open on the
/// connection after a failure.
class ResetOnExit {
public:
    // Holds a reference to the caller's pointer, not a copy, so the guard can be set up while the
    // pointer is still null and see the statement assigned later. If preparing fails, the pointer
    // stays null and nothing is reset.
    explicit ResetOnExit(db::Statement*& statement) : statement_(statement) {}
    ~ResetOnExit() {
        if (statement_) statement_->reset();
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    db::Statement*& statement_;
};

// Text that is not valid JSON becomes null, so one bad row does not fail a whole query.
json::Json parse_metadata(const std::string& text) {
    json::Document document = json::parse(text);
    return document.syntax_error ? json::Json(nullptr) : json::to_json_value(document.root);
}

}  // namespace

// The connection lives on the heap so that its address, which the cache is built with, stays the
// same when the store is moved. `connection_` has to be declared before `cache_`, since members
// are initialised in declaration order.
VectorStore::VectorStore(SQLite::Database connection)
    : connection_(std::make_unique<SQLite::Database>(std::move(connection))),
      cache_(std::make_unique<db::StatementCache>(*connection_)) {}

VectorStore open_vector_store(const std::filesystem::path& vectors_dir) {
    std::error_code error;
    std::filesystem::create_directories(vectors_dir, error);
    if (error) throw AppError::io(error.message());
    // An optional lets the connection be created inside the try block and outlive it, so that open
    // and schema failures get different messages.
    std::optional<SQLite::Database> connection;
    try {
        connection.emplace(open_connection(vectors_dir / "embeddings.sqlite"));
    } catch (const std::exception& failure) {
        throw AppError::invalid(fmt::format("Vectors DB: {}", failure.what()));
    }
    failing_as("Vector schema init failed: {}", [&] { db::run_batch(*connection, schema_sql); });
    return VectorStore(std::move(*connection));
}

// A status that cannot be prepared is an error, but one that cannot be read counts as absent. The
// indexer then treats the document as out of date and indexes it again.
std::optional<IndexStatus> get_index_status_row(VectorStore& store, std::string_view source_path) {
    db::Statement* statement = nullptr;
    ResetOnExit reset(statement);
    failing_as("Prepare status query failed: {}", [&] { statement = &store.cached(status_sql); });
    try {
        statement->bind(1, source_path);
        if (!statement->step()) return std::nullopt;
        db::Row row = statement->row();
        IndexStatus status{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.int64(5)};
        statement->reset();
        return status;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int delete_chunks_for_source(VectorStore& store, std::string_view source_path) {
    return failing_as("Delete by source failed: {}", [&] {
        return db::run(store.connection(), "DELETE FROM chunks WHERE source_path = ?1", source_path);
    });
}

void delete_index_status_for_source(VectorStore& store, std::string_view source_path) {
    failing_as("Delete status failed: {}", [&] {
        db::run(store.connection(), "DELETE FROM index_status WHERE source_path = ?1", source_path);
    });
}

IndexStats vector_index_stats(VectorStore& store) {
    IndexStats stats;
    // The two totals come from different tables: chunks are counted as rows, files as status rows.
    // The file counts per collection come from the chunks instead.
    stats.total_chunks = count_rows(store, "SELECT COUNT(*) FROM chunks");
    stats.total_files = count_rows(store, "SELECT COUNT(*) FROM index_status");
    db::Statement* statement = nullptr;
    ResetOnExit reset(statement);
    failing_as("Stats query failed: {}", [&] { statement = &store.cached(collections_sql); });
    failing_as("Stats map failed: {}", [&] { statement->bind_all(); });
    failing_as("Stats collect failed: {}", [&] {
        while (statement->step()) stats.collections.push_back(db::row_to_collection_stats(statement->row()));
        statement->reset();
    });
    return stats;
}

std::vector<ChunkHit> chunks_by_metadata(VectorStore& store, std::string_view key, std::string_view value) {
    // The key becomes part of a JSON path, so only the fields callers look chunks up by are taken.
    if (key != "scene_id" && key != "chapter_id" && key != "chapter_name") {
        throw AppError::invalid(fmt::format("Metadata query failed: unsupported key {}", key));
    }
    db::Statement* statement = nullptr;
    ResetOnExit reset(statement);
    failing_as("Metadata query prep failed: {}", [&] { statement = &store.cached(metadata_sql); });
    failing_as("Metadata query failed: {}", [&] {
        // The path is bound as a value: "scene_id" becomes "$.scene_id". The comparison is with
        // text, which suits the three accepted keys, as their metadata values are strings.
        statement->bind(1, fmt::format("$.{}", key));
        statement->bind(2, value);
    });
    return failing_as("Collect metadata results failed: {}", [&] {
        std::vector<ChunkHit> hits;
        while (statement->step()) hits.push_back(db::row_to_chunk(statement->row()));
        statement->reset();
        return hits;
    });
}

// Compares only the leading components both vectors have. For the query (1, 0) and the stored (3,
// 4), the dot product is 3 and the lengths are 1 and 5, giving 0.6. An empty or all-zero vector
// gives 0 instead of a division by zero.
float cosine_similarity(const std::vector<float>& query, const std::vector<float>& stored) {
    const std::size_t length = std::min(query.size(), stored.size());
    float dot = 0.0f, query_norm = 0.0f, stored_norm = 0.0f;
    for (std::size_t index = 0; index < length; ++index) {
        dot += query[index] * stored[index];
        query_norm += query[index] * query[index];
        stored_norm += stored[index] * stored[index];
    }
    const float denominator = std::sqrt(stored_norm) * std::sqrt(query_norm);
    if (denominator == 0.0f) return 0.0f;
    return dot / denominator;
}

// Reads four little-endian bytes per float, the layout `encode_embedding` writes; leftover bytes
// are ignored, so 10 bytes give two floats. `memcpy` is used because the blob need not be aligned
// for a float.
std::vector<float> decode_embedding(std::string_view bytes) {
    std::vector<float> vector(bytes.size() / 4);
    for (std::size_t index = 0; index < vector.size(); ++index) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + index * 4, 4);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
        vector[index] = std::bit_cast<float>(word);
    }
    return vector;
}

// The byte swap on big-endian machines keeps the stored bytes the same everywhere, so a file can
// move between machines.
std::string encode_embedding(const std::vector<float>& vector) {
    std::string bytes(vector.size() * 4, '\0');
    for (std::size_t index = 0; index < vector.size(); ++index) {
        std::uint32_t word = std::bit_cast<std::uint32_t>(vector[index]);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
        std::memcpy(bytes.data() + index * 4, &word, 4);
    }
    return bytes;
}

void sort_by_score_descending(std::vector<ChunkHit>& hits) {
    // A bottom-up merge that takes from the right run only on a strictly higher score: stable, and sound
    // when NaN makes the order non-transitive (std::stable_sort would then be undefined).
    std::vector<ChunkHit> buffer(hits.size());
    // Runs of `width` sorted hits are merged in pairs, and the width doubles each pass. Scores
    // 0.2, 0.9, 0.5 become 0.9, 0.2, 0.5 after width 1 and 0.9, 0.5, 0.2 after width 2. `std::min`
    // cuts the last runs short at the end of the list.
    for (std::size_t width = 1; width < hits.size(); width *= 2) {
        for (std::size_t left = 0; left < hits.size(); left += 2 * width) {
            const std::size_t middle = std::min(left + width, hits.size());
            const std::size_t right_end = std::min(left + 2 * width, hits.size());
            std::size_t a = left, b = middle, out = left;
            while (a < middle && b < right_end) {
                if (hits[b].score > hits[a].score) buffer[out++] = std::move(hits[b++]);
                else buffer[out++] = std::move(hits[a++]);
            }
            while (a < middle) buffer[out++] = std::move(hits[a++]);
            while (b < right_end) buffer[out++] = std::move(hits[b++]);
        }
        // Each pass moves every hit into the buffer, so after the swap `hits` holds the merged
        // runs and the buffer only moved-from objects to overwrite.
        std::swap(hits, buffer);
    }
}

// SQLite changes this number when another connection commits to the file, not for commits on this
// one. Compare only values read through the same store.
std::int64_t store_data_version(VectorStore& store) {
    return failing_as("Search query failed: {}",
                      [&] { return store.connection().execAndGet("PRAGMA data_version").getInt64(); });
}

// Holds the whole table in memory, embeddings included, so time and memory grow with the number of
// chunks. A row that fails to read fails the whole call; no partial list is returned.
std::vector<StoredChunk> read_all_chunks(VectorStore& store) {
    db::Statement* statement = nullptr;
    ResetOnExit reset(statement);
    failing_as("Prepare search failed: {}", [&] { statement = &store.cached(search_sql); });
    failing_as("Search query failed: {}", [&] { statement->bind_all(); });
    return failing_as("Row read failed: {}", [&] {
        std::vector<StoredChunk> chunks;
        while (statement->step()) {
            db::Row row = statement->row();
            StoredChunk chunk;
            chunk.hit.source_path = row.text(0);
            chunk.hit.chunk_index = row.int32(1);
            chunk.hit.content = row.text(2);
            chunk.hit.metadata = parse_metadata(row.text(3));
            chunk.embedding = decode_embedding(row.blob(4));
            (void)row.int32(5);
            chunk.hit.collection = row.text(6);
            chunks.push_back(std::move(chunk));
        }
        statement->reset();
        return chunks;
    });
}

// Every chunk is scored before the cut to `limit`, since the best one may be in any row. Equal
// scores keep the order in which the rows were read, and there is no minimum score, so weak
// matches fill the list when there are few chunks.
std::vector<ChunkHit> vector_search_chunks(VectorStore& store, const std::vector<float>& query, std::size_t limit) {
    std::vector<StoredChunk> chunks = read_all_chunks(store);
    std::vector<ChunkHit> hits;
    hits.reserve(chunks.size());
    for (StoredChunk& chunk : chunks) {
        chunk.hit.score = cosine_similarity(query, chunk.embedding);
        // Only the hit is moved on; the embedding has served its purpose once the score is set.
        hits.push_back(std::move(chunk.hit));
    }
    sort_by_score_descending(hits);
    if (hits.size() > limit) hits.resize(limit);
    return hits;
}

}  // namespace pagora::index
