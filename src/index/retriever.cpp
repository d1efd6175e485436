#include "index/retriever.h"
#include "json/record_fwd.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "index/index_text.h"
#include "index/kept_chunks.h"
#include "index/vector_store.h"
#include "text/utf8_text.h"

using pagora::db::ChunkHit;
using pagora::settings::Settings;
using pagora::text::clip_to_bytes;
using pagora::text::is_unicode_alphanumeric;
using pagora::text::trim_unicode_white_space;

namespace pagora::index {

namespace {

std::optional<std::int64_t> integer_value(const json::Json& metadata, const char* key) {
    if (!metadata.is_object()) return std::nullopt;
    auto found = metadata.find(key);
    if (found == metadata.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string> non_empty_string(const json::Json& metadata, const char* key) {
    if (!metadata.is_object()) return std::nullopt;
    auto found = metadata.find(key);
    if (found == metadata.end() || !found->is_string()) return std::nullopt;
    std::string value = found->get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
}

bool is_word_start(std::string_view text, std::size_t position) {
    if (position >= text.size()) return false;
    if (text[position] == '_') return true;
    auto offset = static_cast<int32_t>(position);
    UChar32 code = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), code);
    return code >= 0 && is_unicode_alphanumeric(static_cast<char32_t>(code));
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    std::string out;
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
        out.append(text, start, found - start).append(to);
        start = found + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

}  // namespace

json::Json RetrievedChunk::to_json() const {
    json::Json out = json::Json::object();
    out["content"] = content;
    out["source_path"] = source_path;
    out["metadata"] = metadata;
    out["score"] = score;
    out["chunk_index"] = chunk_index;
    return out;
}

RetrievedChunk retrieved_from_hit(ChunkHit hit) {
    return RetrievedChunk{std::move(hit.content), std::move(hit.source_path), std::move(hit.metadata), hit.score,
                          hit.chunk_index};
}

std::string build_fallback_query(const std::string& message, const std::optional<std::vector<std::string>>& mentions) {
    std::string text = message;
    if (mentions) {
        std::vector<std::string> names = *mentions;
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        for (const std::string& name : names) replace_all(text, "@" + name, name);
    }
    std::string cleaned;
    cleaned.reserve(text.size());
    for (std::size_t position = 0; position < text.size(); ++position) {
        if (text[position] == '@' && is_word_start(text, position + 1)) continue;
        cleaned += text[position];
    }
    std::string_view trimmed = trim_unicode_white_space(cleaned);
    if (trimmed.empty()) return message;
    return std::string(trimmed);
}

std::vector<RetrievedChunk> retrieve_context(const std::filesystem::path& vectors_dir, const EmbeddingClient& client,
                                             const Settings& settings, const std::vector<std::string>& search_queries,
                                             const std::string& message, const TraceRecorder& trace,
                                             const std::optional<std::vector<std::string>>& mentions) {
    const std::size_t k = settings.retrieval_k;
    std::vector<std::string> queries = search_queries;
    const bool from_router = !queries.empty();
    if (!from_router) queries.push_back(build_fallback_query(message, mentions));
    json::Json step = json::Json::object();
    step["source"] = from_router ? "router" : "fallback";
    step["queries"] = queries;
    if (trace) trace("retrieval_queries", std::move(step));

    std::vector<std::vector<float>> vectors = embed_texts(client, queries, settings.embedding_model);

    std::vector<ChunkHit> best;
    std::unordered_map<std::string, std::size_t> by_source;
    for (std::size_t position = 0; position < vectors.size(); ++position) {
        std::vector<ChunkHit> hits = search_kept_chunks(vectors_dir, vectors[position], k);
        json::Json searched = json::Json::object();
        searched["query"] = position < queries.size() ? std::string(clip_to_bytes(queries[position], 80)) : std::string("?");
        searched["chunks_returned"] = hits.size();
        if (trace) trace(fmt::format("semantic_retrieval_{}", position), std::move(searched));
        for (ChunkHit& hit : hits) {
            auto [found, inserted] = by_source.try_emplace(hit.source_path, best.size());
            if (inserted) {
                best.push_back(std::move(hit));
            } else if (!(best[found->second].score >= hit.score)) {
                best[found->second] = std::move(hit);
            }
        }
    }
    sort_by_score_descending(best);
    if (best.size() > k) best.resize(k);
    std::vector<RetrievedChunk> chunks;
    chunks.reserve(best.size());
    for (ChunkHit& hit : best) chunks.push_back(retrieved_from_hit(std::move(hit)));
    std::stable_sort(chunks.begin(), chunks.end(), [](const RetrievedChunk& a, const RetrievedChunk& b) {
        return narrative_order_key(a) < narrative_order_key(b);
    });
    return chunks;
}

std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int32_t> narrative_order_key(const RetrievedChunk& chunk) {
    return {integer_value(chunk.metadata, "book_index").value_or(0), integer_value(chunk.metadata, "chapter_index").value_or(0),
            integer_value(chunk.metadata, "scene_sort_order").value_or(0), chunk.chunk_index};
}

std::string format_retrieved_passages(const std::vector<RetrievedChunk>& chunks) {
    std::string out;
    for (std::size_t position = 0; position < chunks.size(); ++position) {
        const RetrievedChunk& chunk = chunks[position];
        if (position > 0) out += "\n\n---\n\n";
        const bool html = chunk.content.find("<p>") != std::string::npos || chunk.content.find("<h1>") != std::string::npos;
        const std::string body = html ? html_to_index_text(chunk.content) : chunk.content;
        std::optional<std::string> chapter_name = non_empty_string(chunk.metadata, "chapter_name");
        if (!chapter_name) {
            out += body;
            continue;
        }
        std::vector<std::string> parts;
        if (auto book_name = non_empty_string(chunk.metadata, "book_name")) {
            if (auto index = integer_value(chunk.metadata, "book_index")) parts.push_back(fmt::format("Book {}: \"{}\"", *index, *book_name));
            else parts.push_back(fmt::format("Book: \"{}\"", *book_name));
        }
        auto type = chunk.metadata.find("chapter_type");
        if (type != chunk.metadata.end() && type->is_string() && type->get<std::string>() == "front_matter") {
            parts.emplace_back("Book Pages");
        } else if (auto index = integer_value(chunk.metadata, "chapter_index")) {
            parts.push_back(fmt::format("Chapter {}: \"{}\"", *index, *chapter_name));
        } else {
            parts.push_back(fmt::format("Chapter: \"{}\"", *chapter_name));
        }
        if (auto scene = integer_value(chunk.metadata, "scene_sort_order")) parts.push_back(fmt::format("Scene {}", *scene));
        std::string heading;
        for (std::size_t index = 0; index < parts.size(); ++index) {
            if (index > 0) heading += ", ";
            heading += parts[index];
        }
        out += fmt::format("## {}\n\n{}", heading, body);
    }
    return out;
}

}  // namespace pagora::index
