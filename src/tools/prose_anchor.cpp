// Where the prose tools insert: an anchor found exactly, ignoring letter case, or in the visible text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/utf8.h>

#include "text/utf8_text.h"
#include "tools/manuscript_tools.h"
#include "tools/scene_html_from_markdown.h"
#include "workspace/word_count.h"

using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::tools {
namespace {

/// One character of a text: its bytes and where it ends.
struct TextCharacter {
    std::size_t start;
    std::size_t end;
    char32_t code;
};

std::vector<TextCharacter> characters_of(std::string_view text) {
    std::vector<TextCharacter> out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    while (index < length) {
        std::int32_t start = index;
        UChar32 code = 0;
        U8_NEXT(bytes, index, length, code);
        out.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(index),
                       code < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(code)});
    }
    return out;
}

using workspace::is_white_space;

/// A text built from pieces of an HTML text, each byte knowing the HTML position it stands for.
struct MappedText {
    std::string text;
    std::vector<std::size_t> html_end;

    void append(std::string_view piece, std::size_t position) {
        text += piece;
        html_end.insert(html_end.end(), piece.size(), position);
    }
};

/// Lower-cases character by character, so each lowered character keeps its source's position.
MappedText lower_mapped(const MappedText& source) {
    MappedText out;
    for (const TextCharacter& character : characters_of(source.text)) {
        std::size_t position = source.html_end[character.start];
        if (character.code < 0x80) {
            char lowered = static_cast<char>(character.code >= 'A' && character.code <= 'Z' ? character.code + 32 : character.code);
            out.append(std::string_view(&lowered, 1), position);
            continue;
        }
        std::string_view bytes = std::string_view(source.text).substr(character.start, character.end - character.start);
        out.append(to_lower_unicode(bytes), position);
    }
    return out;
}

std::string lower_by_character(std::string_view text) {
    MappedText source;
    source.append(text, 0);
    return lower_mapped(source).text;
}

/// The first occurrence of `needle` in `haystack`, as the HTML position after its last character.
std::optional<std::size_t> find_mapped(const MappedText& haystack, std::string_view needle) {
    if (needle.empty()) return std::nullopt;
    std::size_t found = haystack.text.find(needle);
    if (found == std::string::npos) return std::nullopt;
    return haystack.html_end[found + needle.size() - 1];
}

/// The HTML's visible text: tags dropped, one space where tags separate visible text.
MappedText visible_text(std::string_view html) {
    MappedText out;
    bool in_tag = false;
    bool after_tag = false;
    for (const TextCharacter& character : characters_of(html)) {
        if (character.code == '<') {
            in_tag = true;
            after_tag = true;
            continue;
        }
        if (character.code == '>') {
            in_tag = false;
            after_tag = true;
            continue;
        }
        if (in_tag) continue;
        if (after_tag && !out.text.empty()) out.append(" ", character.end);
        after_tag = false;
        out.append(html.substr(character.start, character.end - character.start), character.end);
    }
    return out;
}

/// collapse_whitespace, each character keeping its position (a collapsed run: its first character's).
MappedText collapse_mapped(const MappedText& source) {
    MappedText out;
    bool pending_space = false;
    std::size_t space_position = 0;
    for (const TextCharacter& character : characters_of(source.text)) {
        std::size_t position = source.html_end[character.start];
        if (is_white_space(character.code)) {
            if (!pending_space) space_position = position;
            pending_space = true;
            continue;
        }
        if (pending_space && !out.text.empty()) out.append(" ", space_position);
        pending_space = false;
        out.append(std::string_view(source.text).substr(character.start, character.end - character.start), position);
    }
    return out;
}

}  // namespace

std::string collapse_whitespace(std::string_view text) {
    MappedText source;
    source.append(text, 0);
    return collapse_mapped(source).text;
}

std::optional<std::size_t> block_end_after(std::string_view html, std::size_t position) {
    static constexpr std::string_view closers[] = {"</p>",  "</h1>", "</h2>",         "</h3>", "</h4>",
                                                   "</h5>", "</h6>", "</blockquote>", "</li>"};
    std::optional<std::size_t> best;
    for (std::string_view closer : closers) {
        std::size_t found = html.find(closer, position);
        if (found == std::string_view::npos) continue;
        std::size_t end = found + closer.size();
        if (!best || end < *best) best = end;
    }
    return best;
}

namespace {

/// The three searches: nothing when none finds the anchor; else the block end after the first find,
/// itself nothing when no block closes after it.
std::optional<std::optional<std::size_t>> search_anchor(std::string_view html, std::string_view anchor) {
    if (std::size_t found = html.find(anchor); found != std::string_view::npos) {
        return block_end_after(html, found + anchor.size());
    }
    MappedText source;
    for (const TextCharacter& character : characters_of(html)) {
        source.append(html.substr(character.start, character.end - character.start), character.end);
    }
    if (auto end = find_mapped(lower_mapped(source), lower_by_character(anchor))) return block_end_after(html, *end);
    MappedText visible = lower_mapped(collapse_mapped(visible_text(html)));
    if (auto end = find_mapped(visible, collapse_whitespace(lower_by_character(anchor)))) {
        return block_end_after(html, *end);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> find_anchor_position(std::string_view html, std::string_view anchor) {
    anchor = trim_unicode_white_space(anchor);
    if (anchor.empty()) return std::nullopt;
    if (auto found = search_anchor(html, anchor)) return *found;
    // Prose the tools wrote holds "&", "<", ">" and '"' as references: the model quoting it is found too.
    std::string escaped = escape_scene_text(anchor);
    if (escaped != anchor) {
        if (auto found = search_anchor(html, escaped)) return *found;
    }
    return std::nullopt;
}

}  // namespace pagora::tools
