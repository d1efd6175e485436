#include "workspace/html_text.h"

#include <algorithm>
#include <memory>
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

void close_tag(std::string& out) {
    if (out.empty() || (out.back() != ' ' && out.back() != '\n')) out.push_back(' ');
}

}  // namespace

std::string strip_html_tags(std::string_view html) {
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
