/*
 * Finds the passages that fit a message: it embeds the search queries, searches the kept chunks
 * once for each vector, keeps the best chunk of each document, and returns the top ones in story
 * order. When no queries are given, one is made from the message itself with its mention marks
 * removed. The queries and each search are reported to the trace when there is one.
 */
#include "index/retriever.h"
#include "json/record_fwd.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>
#include <unicode/utf8.h>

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

// Decodes the whole UTF-8 character at `position`, so accented and non-Latin letters count as
// well. Malformed bytes decode to a negative code and give false, as does the end of the text.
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

RetrievedChunk retrieved_from_hit(ChunkHit hit) {
    return RetrievedChunk{std::move(hit.content), std::move(hit.source_path), std::move(hit.metadata), hit.score,
                          hit.chunk_index};
}

// Takes the "@" from the listed names first, then from whatever else looks like a mention: "Ask
// @Mara, meet @ noon" becomes "Ask Mara, meet @ noon". The first pass also covers names that start
// with a character is_word_start refuses.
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
        // Only the "@" is skipped; the word behind it is copied by the next rounds.
        if (text[position] == '@' && is_word_start(text, position + 1)) continue;
        cleaned += text[position];
    }
    std::string_view trimmed = trim_unicode_white_space(cleaned);
    // If only white space is left, the message is returned unchanged.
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
    // Guarantees at least one query for the embedding and the searches below.
    if (!from_router) queries.push_back(build_fallback_query(message, mentions));
    json::Json step = json::Json::object();
    step["source"] = from_router ? "router" : "fallback";
    step["queries"] = queries;
    if (trace) trace("retrieval_queries", std::move(step));

    std::vector<std::vector<float>> vectors = embed_texts(client, queries, settings.embedding_model);

    std::vector<ChunkHit> best;
    std::unordered_map<std::string, std::size_t> by_source;
    for (std::size_t position = 0; position < vectors.size(); ++position) {
        // Each query may bring up to k hits, so `best` can hold more than k documents until it is
        // cut below.
        std::vector<ChunkHit> hits = search_kept_chunks(vectors_dir, vectors[position], k);
        json::Json searched = json::Json::object();
        searched["query"] = position < queries.size() ? std::string(clip_to_bytes(queries[position], 80)) : std::string("?");
        searched["chunks_returned"] = hits.size();
        if (trace) trace(fmt::format("semantic_retrieval_{}", position), std::move(searched));
        for (ChunkHit& hit : hits) {
            // Maps a document to its position in `best`, so a document appears once however many
            // chunks or queries hit it: hits of 0.6 and 0.8 from one file leave the 0.8 one. The
            // positions stay valid because entries are only appended or replaced in place until
            // the loop ends; sorting must wait until then.
            auto [found, inserted] = by_source.try_emplace(hit.source_path, best.size());
            if (inserted) {
                best.push_back(std::move(hit));
            } else if (!(best[found->second].score >= hit.score)) {
                best[found->second] = std::move(hit);
            }
        }
    }
    sort_by_score_descending(best);
    // The cut must come between the two sorts: after the story order it would keep the earliest
    // passages instead of the best ones.
    if (best.size() > k) best.resize(k);
    std::vector<RetrievedChunk> chunks;
    chunks.reserve(best.size());
    for (ChunkHit& hit : best) chunks.push_back(retrieved_from_hit(std::move(hit)));
    // Stable, so chunks with equal keys, such as those without metadata and with the same
    // chunk_index, stay in score order.
    std::stable_sort(chunks.begin(), chunks.end(), [](const RetrievedChunk& a, const RetrievedChunk& b) {
        return narrative_order_key(a) < narrative_order_key(b);
    });
    return chunks;
}

}  // namespace pagora::index
