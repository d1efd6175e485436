/*
 * Turns scene text with a few Markdown marks into HTML paragraphs, headings and scene breaks, and
 * wraps the parts that came from the model in marker spans. The text is cut into blocks, then into
 * items, and each item is compared with the lines of the model's own prose to decide how much of
 * it is marked. Comparison runs on code points, but slices are cut from the original bytes, so the
 * wording is kept exactly. Inline Markdown such as asterisks around a word is not converted and
 * comes out as text.
 */
#include "tools/scene_html_from_markdown.h"

#include <algorithm>
#include <vector>

#include <unicode/utf8.h>

#include "text/utf8_text.h"

using pagora::text::trim_unicode_white_space;

namespace pagora::tools {
namespace {

constexpr std::string_view kAiOpen = "<span data-ai-authored=\"true\">";
constexpr std::string_view kAiClose = "</span>";
constexpr std::string_view kSceneBreak = "<p class=\"scene-break\">***</p>";

/// The characters of a text and the byte offset where each starts, with the text's size last.
struct Characters {
    // `starts` has one entry more than `codes`, so a character position up to and including size()
    // can be turned into a byte offset. For "aé" the codes number two and the starts are 0, 1, 3.
    std::vector<char32_t> codes;
    std::vector<std::size_t> starts;

    explicit Characters(std::string_view text) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto length = static_cast<std::int32_t>(text.size());
        std::int32_t index = 0;
        while (index < length) {
            // The offset must be stored before U8_NEXT, which moves `index` past the character. An
            // ill-formed sequence yields a negative code and is compared as U+FFFD; its bytes in
            // the text stay untouched.
            starts.push_back(static_cast<std::size_t>(index));
            UChar32 code = 0;
            U8_NEXT(bytes, index, length, code);
            codes.push_back(code < 0 ? 0xFFFD : static_cast<char32_t>(code));
        }
        starts.push_back(text.size());
    }
    std::size_t size() const { return codes.size(); }
};

std::size_t common_prefix(const Characters& a, const Characters& b, std::size_t from = 0) {
    std::size_t count = 0;
    std::size_t limit = std::min(a.size(), b.size());
    while (from + count < limit && a.codes[from + count] == b.codes[from + count]) ++count;
    return count;
}

/// The common suffix, not reaching before `floor_a` in `a` nor `floor_b` in `b`.
std::size_t common_suffix(const Characters& a, const Characters& b, std::size_t floor_a = 0, std::size_t floor_b = 0) {
    std::size_t count = 0;
    // The floors must not exceed the sizes, since the unsigned subtraction would wrap round.
    // Callers pass zero or a common prefix length, which fits both texts.
    while (count < a.size() - floor_a && count < b.size() - floor_b &&
           a.codes[a.size() - 1 - count] == b.codes[b.size() - 1 - count]) {
        ++count;
    }
    return count;
}

std::string_view trim(std::string_view text) { return trim_unicode_white_space(text); }

/// Pieces between occurrences of two consecutive line feeds.
std::vector<std::string_view> split_blocks(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t found = text.find("\n\n", start);
        if (found == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        // The pieces are views into `text` and may be empty or keep a stray line feed: "a\n\n\nb"
        // gives "a" and "\nb". Callers trim them and skip the empty ones.
        out.push_back(text.substr(start, found - start));
        start = found + 2;
    }
}

/// Lines split at each line feed, each without one carriage return that ends it.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t found = text.find('\n', start);
        std::string_view line = text.substr(start, found == std::string_view::npos ? std::string_view::npos : found - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (found == std::string_view::npos) return out;
        start = found + 1;
    }
}

/// The model's prose as its trimmed non-empty lines, block by block.
std::vector<std::string> reference_lines(std::string_view ai_text) {
    std::vector<std::string> out;
    for (std::string_view block : split_blocks(ai_text)) {
        block = trim(block);
        if (block.empty()) continue;
        for (std::string_view line : split_lines(block)) {
            line = trim(line);
            // Copied into owned strings, so the references do not depend on the lifetime of the
            // model's text.
            if (!line.empty()) out.emplace_back(line);
        }
    }
    return out;
}

// Apostrophes stay as written, as the editor writes them, so an anchor quoting the prose finds them.
void append_escaped(std::string& out, std::string_view text) {
    // Going byte by byte is sound for UTF-8, because no byte of a multi-byte character equals one
    // of these ASCII signs.
    for (char byte : text) {
        switch (byte) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(byte);
        }
    }
}

void append_marked(std::string& out, std::string_view text) {
    out += kAiOpen;
    append_escaped(out, text);
    out += kAiClose;
}

/// One item's content: marked whole, unmarked, or a marked head and tail around the author's middle.
void append_content(std::string& out, std::string_view item, const std::optional<std::vector<std::string>>& references) {
    // No references means the whole item is marked, whereas an empty list means nothing is. The
    // two cases must stay apart.
    if (!references) return append_marked(out, item);
    if (references->empty()) return append_escaped(out, item);
    // Exact matches come first, which is how a line under twelve bytes can still be marked, as
    // is_similar_line turns those down.
    if (std::find(references->begin(), references->end(), item) != references->end()) {
        return append_marked(out, item);
    }
    const std::string* best = nullptr;
    std::size_t best_score = 0;
    for (const std::string& reference : *references) {
        if (!is_similar_line(item, reference)) continue;
        std::size_t score = line_match_score(item, reference);
        // On equal scores the later reference wins.
        if (!best || score >= best_score) {
            best = &reference;
            best_score = score;
        }
    }
    if (!best) return append_escaped(out, item);

    Characters line(item);
    Characters model(*best);
    std::size_t prefix = common_prefix(line, model);
    // The suffix may not reach back into the prefix, or the slices below would overlap. For "The
    // old dog barked loudly." against "The old cat barked loudly." the prefix is 8 and the suffix
    // 15, so bytes 8 to 11, "dog", stay unmarked between two marked parts.
    std::size_t suffix = prefix >= line.size() ? 0 : common_suffix(line, model, prefix, prefix);
    std::size_t head_end = line.starts[prefix];
    std::size_t tail_start = line.starts[line.size() - suffix];
    // The two checks avoid empty marker spans. The middle may be empty, when the author merely cut
    // words out.
    if (head_end > 0) append_marked(out, item.substr(0, head_end));
    append_escaped(out, item.substr(head_end, tail_start - head_end));
    if (tail_start < item.size()) append_marked(out, item.substr(tail_start));
}

}  // namespace

std::string escape_scene_text(std::string_view text) {
    std::string out;
    append_escaped(out, text);
    return out;
}

std::size_t line_match_score(std::string_view line, std::string_view reference) {
    Characters a(line);
    Characters b(reference);
    // Prefix and suffix may overlap here, so two equal lines of n characters score 2n. The sum
    // serves for ranking and as a threshold, not as a length.
    return common_prefix(a, b) + common_suffix(a, b);
}

bool is_similar_line(std::string_view line, std::string_view reference) {
    std::size_t shorter = std::min(line.size(), reference.size());
    // Lengths are in bytes while the score counts code points. Two 26-byte lines need a score of
    // at least 8, as the division rounds down.
    if (shorter < 12) return false;
    return line_match_score(line, reference) >= shorter / 3;
}

std::string markdown_to_scene_html(std::string_view markdown, const std::optional<std::string>& ai_text) {
    std::optional<std::vector<std::string>> references;
    // An absent `ai_text` leaves the references unset and marks everything; a blank one gives an
    // empty list and marks nothing.
    if (ai_text) references = reference_lines(*ai_text);

    std::string out;
    for (std::string_view block : split_blocks(markdown)) {
        block = trim(block);
        if (block.empty()) continue;
        // A break must be the whole block, and it is written without a marker whatever the
        // references say.
        if (block == "---" || block == "***" || block == "___") {
            out += kSceneBreak;
            continue;
        }
        std::string_view tag = "p";
        std::vector<std::string_view> items;
        // The space in each prefix keeps the three tests from overlapping; four hashes fall
        // through to a paragraph. References keep their hashes, so a heading of twelve bytes or
        // more matches its source line by suffix.
        if (block.starts_with("### ")) {
            tag = "h3";
            items.push_back(block.substr(4));
        } else if (block.starts_with("## ")) {
            tag = "h2";
            items.push_back(block.substr(3));
        } else if (block.starts_with("# ")) {
            tag = "h1";
            items.push_back(block.substr(2));
        } else {
            // Every non-empty line becomes its own paragraph, trimmed as the reference lines are,
            // so that equal lines compare equal.
            for (std::string_view line : split_lines(block)) {
                line = trim(line);
                if (!line.empty()) items.push_back(line);
            }
        }
        for (std::string_view item : items) {
            out += '<';
            out += tag;
            out += '>';
            append_content(out, item, references);
            out += "</";
            out += tag;
            out += '>';
        }
    }
    return out;
}

}  // namespace pagora::tools
