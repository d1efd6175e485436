/*
 * Brings one document's rows in the vector store up to date with its text. `index_document_chunks`
 * compares the stored hash and model, converts and chunks the text, has it embedded, and only then
 * opens a `WriteTransaction` to replace the rows. Embedding comes before the transaction so that
 * the database is not locked during that call, which is why the status is checked a second time
 * inside it. Errors leave as `AppError`, and an uncommitted transaction is rolled back on the way
 * out.
 */
#include "index/scene_indexer.h"
#include "json/record_fwd.h"

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/date_time.h"
#include "database/access.h"
#include "database/project_layout.h"
#include "database/sql_utils.h"
#include "index/content_hash.h"
#include "index/index_text.h"
#include "index/vector_store.h"

using pagora::base::best_effort;
using pagora::base::format_rfc3339_offset;
using pagora::base::utc_now;
using pagora::db::new_uuid;
using pagora::settings::Settings;

namespace pagora::index {

namespace {

// The table is unique on (source_path, chunk_index), so a row at the same position is replaced
// even though its id is new.
constexpr const char* insert_chunk_sql =
    "INSERT OR REPLACE INTO chunks (id, collection, source_path, chunk_index, content, metadata_json, embedding, "
    "dimensions) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr const char* upsert_status_sql =
    "INSERT OR REPLACE INTO index_status (source_path, collection, content_hash, embedding_model, indexed_at, "
    "chunk_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

/// BEGIN IMMEDIATE on construction; rolled back unless committed.
class WriteTransaction {
public:
    // IMMEDIATE takes the write lock at once, so what is read inside the transaction cannot be
    // changed by another writer before the commit. If BEGIN fails, the constructor throws and the
    // destructor does not run, so no ROLLBACK is sent for a transaction that never started.
    explicit WriteTransaction(VectorStore& store) : store_(store) {
        try {
            db::execute_sql(store_.connection(), "BEGIN IMMEDIATE");
        } catch (const std::exception& error) {
            throw AppError::invalid(fmt::format("Transaction failed: {}", error.what()));
        }
    }
    // Declare the transaction after its store: it is then destroyed first, while the connection
    // still exists. A destructor must not throw during unwinding, hence the best-effort call.
    ~WriteTransaction() {
        if (open_) {
            best_effort("roll back the scene's vectors", [&] {
                db::execute_sql(store_.connection(), "ROLLBACK");
            });
        }
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit() {
        try {
            db::execute_sql(store_.connection(), "COMMIT");
            // Cleared only after COMMIT succeeds; when it fails, the destructor still rolls back.
            open_ = false;
        } catch (const std::exception& error) {
            throw AppError::invalid(fmt::format("Commit failed: {}", error.what()));
        }
    }

private:
    VectorStore& store_;
    bool open_ = true;
};

// Chunk size and overlap are not compared, so after changing only those a document is re-chunked
// only with `force`.
bool is_current(VectorStore& store, const std::string& source_path, const std::string& hash, const std::string& model) {
    std::optional<IndexStatus> status = get_index_status_row(store, source_path);
    return status && status->content_hash == hash && status->embedding_model == model;
}

// Looks for these exact lower-case tags without attributes; text with none of them is chunked as
// it stands.
bool needs_conversion(const std::string& text) {
    return text.find("<p>") != std::string::npos || text.find("<h1>") != std::string::npos ||
           text.find("<h2>") != std::string::npos;
}

// The heading is set on a copy, because the document's metadata is shared by all its chunks.
// Invalid UTF-8 is written as replacement characters instead of throwing; any other failure gives
// the empty text.
std::string metadata_text(const nlohmann::json& metadata, const std::optional<std::string>& heading) {
    try {
        if (!heading) return metadata.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        nlohmann::json with_heading = metadata;
        with_heading["heading"] = *heading;
        return with_heading.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return {};
    }
}

// Two separate statements, so callers run it inside a `WriteTransaction` to keep chunks and status
// from parting.
void delete_document_rows(VectorStore& store, const std::string& source_path) {
    delete_chunks_for_source(store, source_path);
    delete_index_status_for_source(store, source_path);
}

}  // namespace

void clear_indexed_document(const std::filesystem::path& vectors_dir, const std::string& source_path) {
    VectorStore store = open_vector_store(vectors_dir);
    WriteTransaction change(store);
    delete_document_rows(store, source_path);
    change.commit();
}

SceneIndexOutcome index_document_chunks(const std::filesystem::path& vectors_dir, const SceneDocument& document,
                                        const EmbeddingClient& client, const Settings& settings, bool force) {
    // Taken from the text before conversion, so a change in markup alone also counts as a change.
    const std::string hash = compute_content_hash(document.text);
    const std::string model = model_name_of_run(client, settings.embedding_model);
    VectorStore store = open_vector_store(vectors_dir);
    if (!force && is_current(store, document.source_path, hash, model)) return {SceneIndexOutcome::Kind::unchanged, 0};

    const std::string index_text = needs_conversion(document.text) ? html_to_index_text(document.text) : document.text;
    std::vector<TextChunk> chunks = chunk_text(index_text, settings.chunk_size, settings.chunk_overlap);
    // Clearing removes the status row too, so a document that stays empty never reads as unchanged
    // and comes through here on each run.
    if (chunks.empty()) {
        WriteTransaction change(store);
        delete_document_rows(store, document.source_path);
        change.commit();
        return {SceneIndexOutcome::Kind::cleared, 0};
    }

    std::vector<std::string> texts;
    texts.reserve(chunks.size());
    for (const TextChunk& chunk : chunks) texts.push_back(chunk.content);
    std::vector<std::vector<float>> vectors = embed_texts(client, std::move(texts), settings.embedding_model);
    // Bounds the insert loop by both lists, and is also the count written to the status row and
    // returned.
    const std::size_t rows = std::min(chunks.size(), vectors.size());

    // Old rows, new rows and the status row change together: a failure keeps the previous index, and a
    // concurrent run on the same document waits for this one instead of mixing versions.
    WriteTransaction change(store);
    // Another run may have indexed the same text while this one was embedding. Returning here
    // leaves the transaction uncommitted, and its rollback has nothing to undo.
    if (!force && is_current(store, document.source_path, hash, model)) return {SceneIndexOutcome::Kind::unchanged, 0};
    // Replacing by position is not enough: if a text shrinks from five chunks to three, the old
    // rows 3 and 4 would remain. The status row needs no delete, as the upsert replaces it by
    // `source_path`.
    delete_chunks_for_source(store, document.source_path);
    db::Statement* insert = nullptr;
    try {
        insert = &store.cached(insert_chunk_sql);
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format("Prepare failed: {}", error.what()));
    }
    for (std::size_t index = 0; index < rows; ++index) {
        try {
            insert->clear();
            insert->bind(1, new_uuid());
            insert->bind(2, document.collection);
            insert->bind(3, document.source_path);
            insert->bind(4, static_cast<std::int64_t>(index));
            insert->bind(5, chunks[index].content);
            insert->bind(6, metadata_text(document.metadata, chunks[index].heading));
            insert->bind_blob(7, encode_embedding(vectors[index]));
            insert->bind(8, static_cast<std::int64_t>(vectors[index].size()));
            db::execute_prepared(*insert);
        } catch (const std::exception& error) {
            throw AppError::invalid(fmt::format("Insert chunk failed: {}", error.what()));
        }
    }
    insert->clear();
    try {
        db::run(store.connection(), upsert_status_sql, document.source_path, document.collection, hash, model,
                format_rfc3339_offset(utc_now()), static_cast<std::int64_t>(rows));
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format("Upsert status failed: {}", error.what()));
    }
    change.commit();
    return {SceneIndexOutcome::Kind::indexed, rows};
}

SceneIndexOutcome index_scene_document(const std::filesystem::path& vectors_dir, const SceneDocument& document,
                                       const EmbeddingClient& client, const Settings& settings) {
    return index_document_chunks(vectors_dir, document, client, settings, false);
}

}  // namespace pagora::index
