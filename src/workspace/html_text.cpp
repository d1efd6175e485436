#include "workspace/html_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <gumbo.h>

namespace pagora::workspace {

namespace {

/// A tag or comment as it stands in the source: byte offset and length.
struct SourceSpan {
    std::size_t offset;
    std::size_t length;
};

struct GumboTree {
    GumboOutput* output;
    ~GumboTree() { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

void add_span(std::vector<SourceSpan>& spans, std::string_view source, const GumboStringPiece& piece) {
    if (piece.length == 0 || piece.data == nullptr) return;  // inserted by the parser, not in the source
    if (piece.data < source.data() || piece.data + piece.length > source.data() + source.size()) return;
    spans.push_back({static_cast<std::size_t>(piece.data - source.data()), piece.length});
}

void collect_tags(const GumboNode* node, std::string_view source, std::vector<SourceSpan>& spans) {
    switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            for (unsigned index = 0; index < node->v.document.children.length; ++index) {
                collect_tags(static_cast<const GumboNode*>(node->v.document.children.data[index]), source, spans);
            }
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            add_span(spans, source, node->v.element.original_tag);
            add_span(spans, source, node->v.element.original_end_tag);
            for (unsigned index = 0; index < node->v.element.children.length; ++index) {
                collect_tags(static_cast<const GumboNode*>(node->v.element.children.data[index]), source, spans);
            }
            break;
        case GUMBO_NODE_COMMENT: add_span(spans, source, node->v.text.original_text); break;
        default: break;  // text stays in the character pass
    }
}

/// Every tag and comment of the parse tree, in source order, without overlaps.
std::vector<SourceSpan> tag_spans(std::string_view source) {
    GumboTree tree{gumbo_parse_with_options(&kGumboDefaultOptions, source.data(), source.size())};
    std::vector<SourceSpan> spans;
    collect_tags(tree.output->document, source, spans);
    std::sort(spans.begin(), spans.end(), [](const SourceSpan& a, const SourceSpan& b) { return a.offset < b.offset; });
    std::vector<SourceSpan> kept;
    for (const SourceSpan& span : spans) {
        // Elements that the parser reopens share their tag with the original; keep each source byte once.
        if (!kept.empty() && span.offset < kept.back().offset + kept.back().length) continue;
        kept.push_back(span);
    }
    return kept;
}

/// The offset of the first `byte` at or after `from`, or the text's size.
std::size_t find_byte(std::string_view text, char byte, std::size_t from) {
    if (from >= text.size()) return text.size();
    const void* found = std::memchr(text.data() + from, byte, text.size() - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
}

void close_tag(std::string& out) {
    if (out.empty() || (out.back() != ' ' && out.back() != '\n')) out.push_back(' ');
}

}  // namespace

std::string strip_tags_by_parse(std::string_view html) {
    if (html.find('<') == std::string_view::npos && html.find('>') == std::string_view::npos) {
        return std::string(html);
    }
    std::string out;
    out.reserve(html.size());
    std::vector<SourceSpan> spans = tag_spans(html);
    auto next_span = spans.begin();
    bool inside_tag = false;
    for (std::size_t position = 0; position < html.size();) {
        if (next_span != spans.end() && next_span->offset == position) {
            inside_tag = false;
            close_tag(out);
            position += next_span->length;
            ++next_span;
            continue;
        }
        char byte = html[position++];
        if (byte == '<') {
            inside_tag = true;
        } else if (byte == '>') {
            inside_tag = false;
            close_tag(out);
        } else if (!inside_tag) {
            out.push_back(byte);
        }
    }
    return out;
}

std::string strip_tags_by_characters(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    bool inside_tag = false;
    std::size_t text_start = 0;  // first byte of the text run not yet appended
    std::size_t next_open = find_byte(html, '<', 0);
    std::size_t next_close = find_byte(html, '>', 0);
    for (std::size_t position; (position = std::min(next_open, next_close)) < html.size();) {
        if (!inside_tag) out.append(html, text_start, position - text_start);
        if (position == next_open) {
            inside_tag = true;
            next_open = find_byte(html, '<', position + 1);
        } else {
            inside_tag = false;
            close_tag(out);
            text_start = position + 1;
            next_close = find_byte(html, '>', position + 1);
        }
    }
    if (!inside_tag) out.append(html, text_start, html.size() - text_start);
    return out;
}

namespace {

bool is_ascii_letter(char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
bool is_tag_space(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r'; }

/// Whether a tag opening at `open` ("<" and a letter, or "</" and a letter) ends at the first ">" after
/// it as the HTML tokenizer reads it: false when a quoted attribute value holds that ">".
bool tag_ends_at_first_close(std::string_view html, std::size_t open) {
    enum class State { name, before_attribute, attribute, after_attribute, before_value, double_quoted,
                       single_quoted, unquoted, after_quoted, self_closing };
    State state = State::name;
    for (std::size_t position = open + 1; position < html.size(); ++position) {
        char byte = html[position];
        switch (state) {
            case State::name:
                if (byte == '>') return true;
                if (is_tag_space(byte)) state = State::before_attribute;
                else if (byte == '/' && position > open + 1) state = State::self_closing;
                break;
            case State::before_attribute:
                if (byte == '>') return true;
                if (byte == '/') state = State::self_closing;
                else if (!is_tag_space(byte)) state = State::attribute;
                break;
            case State::attribute:
                if (byte == '>') return true;
                if (is_tag_space(byte)) state = State::after_attribute;
                else if (byte == '/') state = State::self_closing;
                else if (byte == '=') state = State::before_value;
                break;
            case State::after_attribute:
                if (byte == '>') return true;
                if (byte == '/') state = State::self_closing;
                else if (byte == '=') state = State::before_value;
                else if (!is_tag_space(byte)) state = State::attribute;
                break;
            case State::before_value:
                if (byte == '>') return true;
                if (byte == '"') state = State::double_quoted;
                else if (byte == '\'') state = State::single_quoted;
                else if (!is_tag_space(byte)) state = State::unquoted;
                break;
            case State::double_quoted:
                if (byte == '>') return false;
                if (byte == '"') state = State::after_quoted;
                break;
            case State::single_quoted:
                if (byte == '>') return false;
                if (byte == '\'') state = State::after_quoted;
                break;
            case State::unquoted:
                if (byte == '>') return true;
                if (is_tag_space(byte)) state = State::before_attribute;
                break;
            case State::after_quoted:
                if (byte == '>') return true;
                if (byte == '/') state = State::self_closing;
                else if (is_tag_space(byte)) state = State::before_attribute;
                else state = State::attribute;
                break;
            case State::self_closing:
                if (byte == '>') return true;
                if (is_tag_space(byte)) state = State::before_attribute;
                else if (byte != '/') state = State::attribute;
                break;
        }
    }
    return true;  // a tag cut off by the end is no tag at all
}

/// Openings between two ">" above which the parser decides: keeps the check linear in the text.
constexpr int max_openings_per_close = 4;

/// Whether the "<" at `open` is no tag at all or a tag that runs to the first ">" after it, and not a
/// comment, declaration or processing instruction; `openings` counts the tag openings since the last ">".
bool opening_reads_by_characters(std::string_view html, std::size_t open, int& openings) {
    if (open + 1 >= html.size()) return true;
    char next = html[open + 1];
    if (next == '!' || next == '?') return false;
    if (next == '/') {
        if (open + 2 >= html.size()) return true;
        char after = html[open + 2];
        if (after == '>') return true;
        if (!is_ascii_letter(after)) return false;
    } else if (!is_ascii_letter(next)) {
        return true;
    }
    if (++openings > max_openings_per_close) return false;
    return tag_ends_at_first_close(html, open);
}

/// strip_tags_by_characters in the same pass as the check that every tag the HTML parser can find
/// runs from its "<" to the first ">" after it (then the parse and the character rule agree); nothing
/// when the check fails.
std::optional<std::string> strip_when_characters_suffice(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    bool inside_tag = false;
    int openings = 0;
    std::size_t text_start = 0;
    std::size_t next_open = find_byte(html, '<', 0);
    std::size_t next_close = find_byte(html, '>', 0);
    for (std::size_t position; (position = std::min(next_open, next_close)) < html.size();) {
        if (!inside_tag) out.append(html, text_start, position - text_start);
        if (position == next_close) {
            openings = 0;
            inside_tag = false;
            close_tag(out);
            text_start = position + 1;
            next_close = find_byte(html, '>', position + 1);
            continue;
        }
        inside_tag = true;
        next_open = find_byte(html, '<', position + 1);
        if (!opening_reads_by_characters(html, position, openings)) return std::nullopt;
    }
    if (!inside_tag) out.append(html, text_start, html.size() - text_start);
    return out;
}

}  // namespace

std::string strip_html_tags(std::string_view html) {
    if (std::optional<std::string> stripped = strip_when_characters_suffice(html)) return std::move(*stripped);
    return strip_tags_by_parse(html);
}

std::string escape_html_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char byte : text) {
        switch (byte) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(byte);
        }
    }
    return out;
}

}  // namespace pagora::workspace
