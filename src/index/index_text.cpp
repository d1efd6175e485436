/*
 * Turns scene HTML into Markdown-like text and cuts such text into chunks that carry the title of
 * their section. The HTML goes through block quotes, literal tag replacements, tag stripping and
 * blank line squeezing, and each step counts on the ones before it. Chunking splits at heading
 * lines first; a section over the size limit is then merged from pieces by ever finer separators,
 * with a cut at character boundaries as the last resort. The splitting and trimming helpers return
 * views into their argument, so that text must outlive their results. No state is kept between
 * calls.
 */
#include "index/index_text.h"

#include <array>

#include "text/utf8_text.h"

using pagora::text::ceil_char_boundary;
using pagora::text::floor_char_boundary;
using pagora::text::trim_unicode_white_space;

namespace pagora::index {

namespace {

// The search goes on behind each match in the old text, so inserted text is never matched again.
// `from` must not be empty: an empty match would not move the search forward and the loop would
// not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (text.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
        out.append(text, start, found - start);
        out.append(to);
        start = found + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

/// Lines ended by "\n" (a "\r" before it belongs to the ending) or by the end; no empty last line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // `next` differs from `end` only when a "\n" was found, so a "\r" at the very end of the
        // text stays: "a\r\nb\r" gives "a" and "b\r".
        if (next != end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

std::string_view trim_start(std::string_view text) {
    std::string_view trimmed = trim_unicode_white_space(text);
    if (trimmed.empty()) return {};
    // The trimmed view points into `text`, so the distance between the two pointers is the length
    // of the white space in front. The empty case is answered before, so that no distance is taken
    // from an empty view.
    return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

std::string_view trim_end(std::string_view text) {
    std::string_view trimmed = trim_unicode_white_space(text);
    if (trimmed.empty()) return {};
    return text.substr(0, static_cast<std::size_t>(trimmed.data() + trimmed.size() - text.data()));
}

// Writes the inside of a block quote as lines with a "> " prefix. A paragraph's end becomes one
// line break here, not two, so "<p>One</p><p>Two</p>" gives "> One" and "> Two" on adjacent lines.
// A blank line becomes a bare ">", which keeps the quote in one piece. Tags not replaced here are
// left for the later steps.
std::string quotation(std::string inner) {
    replace_all(inner, "<p>", "");
    replace_all(inner, "</p>", "\n");
    replace_all(inner, "<br>", "\n");
    replace_all(inner, "<br/>", "\n");
    std::string out;
    bool first = true;
    for (std::string_view line : split_lines(inner)) {
        if (!first) out += '\n';
        first = false;
        std::string_view trimmed = trim_unicode_white_space(line);
        if (trimmed.empty()) {
            out += '>';
        } else {
            out += "> ";
            out += trimmed;
        }
    }
    return out;
}

// Applied from top to bottom, so the empty paragraphs must stand before the single tags:
// "<p><br></p>" would otherwise become three line breaks instead of two. A tag with attributes
// matches no row and is left to strip_tags. The array's size must equal the number of rows,
// because a spare element would have an empty search text, which replace_all must not get.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> replacements{{
    {"<p><br></p>", "\n\n"}, {"<p><br/></p>", "\n\n"}, {"<p></p>", "\n\n"},
    {"<h1>", "\n\n# "},      {"</h1>", "\n\n"},        {"<h2>", "\n\n## "},
    {"</h2>", "\n\n"},       {"<h3>", "\n\n### "},     {"</h3>", "\n\n"},
    {"<p>", ""},             {"</p>", "\n\n"},         {"<br>", "\n"},
    {"<br/>", "\n"},         {"<br />", "\n"},         {"<hr>", "\n\n---\n\n"},
    {"<hr/>", "\n\n---\n\n"}, {"<hr />", "\n\n---\n\n"}, {"<strong>", "**"},
    {"</strong>", "**"},     {"<b>", "**"},            {"</b>", "**"},
    {"<em>", "*"},           {"</em>", "*"},           {"<i>", "*"},
    {"</i>", "*"},           {"<code>", "`"},          {"</code>", "`"},
}};

// Drops what stands between "<" and the next ">". A ">" outside a tag is kept, which the "> "
// prefixes of quotation depend on: "> a<u>b</u>" becomes "> ab". After a "<" that is never closed,
// the rest of the text is dropped.
std::string strip_tags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inside = false;
    // "<" and ">" are single bytes that never occur inside a multi-byte character.
    for (char byte : text) {
        if (byte == '<') {
            inside = true;
        } else if (byte == '>' && inside) {
            inside = false;
        } else if (!inside) {
            out += byte;
        }
    }
    return out;
}

// Cuts white space at line ends first, so a line of blanks counts as empty. The third and later
// empty lines of a run are dropped: "a\n\n\n\nb" becomes "a\n\n\nb\n".
std::string squeeze_blank_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    int empty_run = 0;
    for (std::string_view line : split_lines(text)) {
        std::string_view trimmed = trim_end(line);
        if (!trimmed.empty()) {
            out += trimmed;
            out += '\n';
            empty_run = 0;
        } else {
            ++empty_run;
            if (empty_run < 3) out += '\n';
        }
    }
    return out;
}

// White space before the marks is allowed. "#### x" and "#x" are ordinary text, since one to three
// marks must be followed by a space.
bool is_heading_line(std::string_view line) {
    std::string_view start = trim_start(line);
    return start.starts_with("# ") || start.starts_with("## ") || start.starts_with("### ");
}

struct Section {
    std::string content;
    std::optional<std::string> heading;
};

// The heading line stays the first line of its section's content and its title is stored beside
// it: "intro\n# One\ntext" gives "intro" without a heading and "# One\ntext" with the heading
// "One". Sections with nothing but white space are dropped.
std::vector<Section> split_sections(std::string_view text) {
    std::vector<Section> sections;
    std::optional<std::string> heading;
    std::vector<std::string_view> lines;
    auto emit = [&] {
        std::string joined;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            if (index > 0) joined += '\n';
            joined += lines[index];
        }
        std::string_view content = trim_unicode_white_space(joined);
        if (!content.empty()) sections.push_back({std::string(content), heading});
    };
    for (std::string_view line : split_lines(text)) {
        if (!is_heading_line(line)) {
            lines.push_back(line);
            continue;
        }
        // Must run before `heading` changes, because the lines gathered so far belong to the
        // previous heading.
        emit();
        std::string_view title = trim_start(line);
        while (!title.empty() && title.front() == '#') title.remove_prefix(1);
        heading = std::string(trim_unicode_white_space(title));
        lines.assign(1, line);
    }
    // The last section has no heading line after it to emit it.
    emit();
    return sections;
}

// Gives one piece more than there are separators; neighbouring separators give empty pieces, and a
// text without the separator comes back as a single piece.
std::vector<std::string_view> split_on(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string_view::npos;
         found = text.find(separator, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

/// The merge by one separator; empty when it gives fewer than two chunks.
std::vector<std::string> merge_pieces(std::string_view content, std::string_view separator, std::size_t size,
                                      std::size_t overlap) {
    std::vector<std::string_view> pieces = split_on(content, separator);
    if (pieces.size() < 2) return {};
    std::vector<std::string> out;
    std::string current;
    for (std::string_view piece : pieces) {
        std::string candidate;
        if (current.empty()) {
            candidate = piece;
        } else {
            candidate.reserve(current.size() + separator.size() + piece.size());
            candidate.append(current).append(separator).append(piece);
        }
        // A piece that is too long by itself is still taken when `current` is empty, so a chunk
        // can be longer than `size`: this function cuts only at the separator.
        if (candidate.size() <= size || current.empty()) {
            current = std::move(candidate);
            continue;
        }
        std::string next;
        // The next chunk repeats the end of this one, from the first word that starts after the
        // tail position if a space follows it. With size 10, overlap 4 and separator " ", "aaaa
        // bbbb cccc" gives "aaaa bbbb" and "bbbb cccc". The result is not measured against `size`,
        // so the overlap can push it over. A chunk no longer than the overlap is not repeated, as
        // it would be repeated whole.
        if (overlap > 0 && current.size() > overlap) {
            std::size_t tail = ceil_char_boundary(current, current.size() - overlap);
            std::size_t space = current.find(' ', tail);
            if (space != std::string::npos) tail = space + 1;
            next.append(current, tail, std::string::npos).append(separator).append(piece);
        } else {
            next = piece;
        }
        out.push_back(std::move(current));
        current = std::move(next);
    }
    if (!current.empty()) out.push_back(std::move(current));
    // A single chunk means that this separator did not divide the text; the empty answer sends
    // chunk_text on to the next one.
    if (out.size() < 2) return {};
    return out;
}

// Cuts without overlap, moving each cut back to a character boundary.
std::vector<std::string> hard_cut(std::string_view content, std::size_t size) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = start + size < content.size() ? floor_char_boundary(content, start + size) : content.size();
        // With a character wider than `size` the boundary falls back to `start`; taking that whole
        // character keeps the loop moving. With size 2 and a three-byte character the piece is
        // three bytes long.
        if (end <= start) end = ceil_char_boundary(content, start + 1);
        out.emplace_back(content.substr(start, end - start));
        start = end;
    }
    return out;
}

}  // namespace

std::string html_to_index_text(std::string_view html) {
    std::string text(html);
    // Quotes go first because quotation needs the paragraph tags that the table below removes. The
    // loop stops at an opening tag with no closing tag behind it, and that tag is left to
    // strip_tags.
    for (;;) {
        std::size_t open = text.find("<blockquote>");
        if (open == std::string::npos) break;
        std::size_t close = text.find("</blockquote>", open);
        if (close == std::string::npos) break;
        std::size_t inner_start = open + std::string_view("<blockquote>").size();
        std::string quoted = quotation(text.substr(inner_start, close < inner_start ? 0 : close - inner_start));
        // The empty line ends the quote, so the text behind it does not continue the quote's last
        // line.
        text = text.substr(0, open) + quoted + "\n\n" + text.substr(close + std::string_view("</blockquote>").size());
    }
    // Must precede strip_tags, which would delete the tags before they became Markdown.
    for (const auto& [from, to] : replacements) replace_all(text, from, to);
    std::string squeezed = squeeze_blank_lines(strip_tags(text));
    return std::string(trim_unicode_white_space(squeezed));
}

std::vector<TextChunk> chunk_text(std::string_view text, std::uint32_t chunk_size, std::uint32_t chunk_overlap) {
    static constexpr std::array<std::string_view, 4> separators{"\n\n", "\n", ". ", " "};
    std::vector<TextChunk> chunks;
    for (Section& section : split_sections(text)) {
        // A section that fits is kept whole, and neighbouring short sections are not joined, so a
        // chunk never spans two headings.
        if (section.content.size() <= chunk_size) {
            chunks.push_back({std::move(section.content), section.heading});
            continue;
        }
        std::vector<std::string> pieces;
        // From coarse to fine: paragraphs, lines, sentences, words. The first separator that gives
        // two chunks is used for the whole section, even if one of its chunks is over the size.
        for (std::string_view separator : separators) {
            pieces = merge_pieces(section.content, separator, chunk_size, chunk_overlap);
            if (!pieces.empty()) break;
        }
        if (pieces.empty()) pieces = hard_cut(section.content, chunk_size);
        for (std::string& piece : pieces) chunks.push_back({std::move(piece), section.heading});
    }
    return chunks;
}

}  // namespace pagora::index
