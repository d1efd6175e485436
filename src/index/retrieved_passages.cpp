/*
 * Gives retrieved chunks their JSON form, their place in the story and their final text, in which
 * passages stand under headings with book, chapter and scene. The place and the headings both come
 * from the chunk's metadata, read through two helpers that answer nothing for a missing or wrongly
 * typed value. Incomplete metadata therefore shortens a heading or counts as 0 in the order, and
 * does not fail.
 */
#include "index/retriever.h"

#include <limits>

#include <fmt/format.h>

#include "index/index_text.h"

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

// An empty string counts as missing, so no heading shows an empty name.
std::optional<std::string> non_empty_string(const json::Json& metadata, const char* key) {
    if (!metadata.is_object()) return std::nullopt;
    auto found = metadata.find(key);
    if (found == metadata.end() || !found->is_string()) return std::nullopt;
    std::string value = found->get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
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

// Compared from left to right: book, chapter, scene, then the chunk's position. A missing index
// counts as 0, so such a chunk comes before those numbered from 1.
std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int32_t> narrative_order_key(const RetrievedChunk& chunk) {
    return {integer_value(chunk.metadata, "book_index").value_or(0), integer_value(chunk.metadata, "chapter_index").value_or(0),
            integer_value(chunk.metadata, "scene_sort_order").value_or(0), chunk.chunk_index};
}

std::string format_retrieved_passages(const std::vector<RetrievedChunk>& chunks) {
    std::string out;
    for (std::size_t position = 0; position < chunks.size(); ++position) {
        const RetrievedChunk& chunk = chunks[position];
        if (position > 0) out += "\n\n---\n\n";
        // Only content with a plain "<p>" or "<h1>" is converted; other content is passed on as it
        // stands.
        const bool html = chunk.content.find("<p>") != std::string::npos || chunk.content.find("<h1>") != std::string::npos;
        const std::string body = html ? html_to_index_text(chunk.content) : chunk.content;
        std::optional<std::string> chapter_name = non_empty_string(chunk.metadata, "chapter_name");
        // Without a chapter name the passage has no heading at all, even when the book is known.
        // Metadata that is not an object ends here too, so the lookups below work on an object.
        if (!chapter_name) {
            out += body;
            continue;
        }
        std::vector<std::string> parts;
        if (auto book_name = non_empty_string(chunk.metadata, "book_name")) {
            if (auto index = integer_value(chunk.metadata, "book_index")) parts.push_back(fmt::format("Book {}: \"{}\"", *index, *book_name));
            else parts.push_back(fmt::format("Book: \"{}\"", *book_name));
        }
        // Front matter is shown as "Book Pages", without its chapter name or number.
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
        // With all values present the heading reads like: ## Book 1: "Dawn", Chapter 3: "Storm",
        // Scene 2.
        out += fmt::format("## {}\n\n{}", heading, body);
    }
    return out;
}

}  // namespace pagora::index
