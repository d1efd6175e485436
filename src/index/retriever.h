/// What a chat turn reads of the manuscript: its scope by structure, and passages by similarity in
/// story order, rendered with book, chapter and scene headings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>
#include <SQLiteCpp/Database.h>

#include "database/records/index_records.h"
#include "index/embedding_client.h"
#include "json/record_fwd.h"
#include "settings/settings.h"

namespace pagora::index {

/// A router's reference to a part of the manuscript: `level` book, chapter or scene (any case) and a
/// number, number word or name.
struct StructuralRef {
    std::string level;
    std::string identifier;
};

struct ResolvedScope {
    std::vector<std::string> book_ids;
    std::vector<std::string> chapter_ids;
    std::vector<std::string> chapter_names;  ///< parallel to chapter_ids
    std::vector<std::string> scene_ids;
    json::Json to_json() const;
};

/// One retrieved passage.
struct RetrievedChunk {
    std::string content;
    std::string source_path;
    json::Json metadata;
    float score = 1.0f;
    std::int32_t chunk_index = 0;
    json::Json to_json() const;
};

RetrievedChunk retrieved_from_hit(db::ChunkHit hit);

/// Records one step of the turn's trace.
using TraceRecorder = std::function<void(const std::string& label, json::Json data)>;

/// A decimal 32-bit number with an optional sign, else a number word one … twenty / first … twentieth.
std::optional<std::int32_t> parse_ref_number(std::string_view text);

/// The books, chapters and scenes the references name; chapter references look in the editor's book
/// first. No references reads nothing. Fails with "Database error: {}".
ResolvedScope resolve_structural_refs(SQLite::Database& conn, const std::vector<StructuralRef>& refs,
                                      const std::optional<std::string>& editor_book_id);

/// The scope of the editor's scene (with its chapter and book), else of its book, else empty.
ResolvedScope find_scope_scenes(SQLite::Database& conn, const std::optional<std::string>& editor_book_id,
                                const std::optional<std::string>& editor_scene_id);

/// The author's message with "@name" mentions made plain and other "@" before a word character dropped,
/// trimmed; the message itself when that leaves nothing.
std::string build_fallback_query(const std::string& message, const std::optional<std::vector<std::string>>& mentions);

/// At most `retrieval_k` passages: the router's phrases (or the fallback query) embedded in one call,
/// each searched, the best chunk of each document kept, the best by score taken, in story order.
std::vector<RetrievedChunk> retrieve_context(const std::filesystem::path& vectors_dir, const EmbeddingClient& client,
                                             const settings::Settings& settings, const std::vector<std::string>& search_queries,
                                             const std::string& message, const TraceRecorder& trace,
                                             const std::optional<std::vector<std::string>>& mentions);

/// Passages as "## {heading}\n\n{text}" (the text alone without a chapter name), joined by "\n\n---\n\n".
std::string format_retrieved_passages(const std::vector<RetrievedChunk>& chunks);

/// (book index, chapter index, scene sort order, chunk index); missing or non-integer numbers are 0.
std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int32_t> narrative_order_key(const RetrievedChunk& chunk);

}  // namespace pagora::index
