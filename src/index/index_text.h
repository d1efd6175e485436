/// Scene HTML as plain index text, and that text cut into overlapping chunks; sizes in UTF-8 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::index {

/// One chunk of index text with the title of the heading section it came from.
struct TextChunk {
    std::string content;
    std::optional<std::string> heading;
    bool operator==(const TextChunk&) const = default;
};

/// The Markdown-like index text of scene HTML: literal, case-sensitive replacements of the editor's
/// elements, then every remaining tag stripped and blank lines squeezed to at most two. Entities stay
/// as written. Pure and total.
std::string html_to_index_text(std::string_view html);

/// The chunks of index text: sections at "# ", "## " and "### " heading lines, each section kept whole
/// when it fits `chunk_size` bytes, else merged by the first separator that gives two chunks (with an
/// overlap tail of `chunk_overlap` bytes), else hard-cut on character boundaries.
std::vector<TextChunk> chunk_text(std::string_view text, std::uint32_t chunk_size, std::uint32_t chunk_overlap);

}  // namespace pagora::index
