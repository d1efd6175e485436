/*
 * Builds the XHTML pages of the EPUB: the title page, and a page of heading and body for each
 * item. Scene HTML is first tidied as text, then parsed by Gumbo into a tree, which a recursive
 * writer prints again using a fixed set of elements without attributes. The writer carries a
 * context saying what may stand at the current place, and unwraps, wraps or drops nodes to fit it.
 * Settings reach a page's style block only as fixed keywords, formatted numbers or escaped string
 * contents. No mutable state is shared, so pages may be built on several threads at once.
 */
#include "export/epub_export.h"

#include <gumbo.h>
#include <re2/re2.h>

#include <array>
#include <charconv>
#include <system_error>

#include "export/epub_writer.h"
#include "importer/html_markup.h"

namespace pagora::exporting {

using importer::escape_html;

namespace {

// The XML declaration has to be the very first thing in the document, so nothing may be put before
// this text.
constexpr const char* page_head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\n";

// Forbidden characters are removed as well as markup escaped, because escaping alone cannot make a
// control character legal in XML.
std::string escaped_title(std::string_view title) { return escape_html(without_xml_controls(std::string(title))); }

std::string fixed_two_decimals(double value) {
    // The largest double has 309 digits before the point; with a sign, the point and two decimals
    // that still fits in 400 characters. to_chars ignores the locale, so the decimal separator is
    // always a point, as CSS requires.
    std::array<char, 400> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    if (error != std::errc()) return "0.00";
    return std::string(buffer.data(), end);
}

// Works in one pass into a new string, so replaced text is not searched again and many matches do
// not shift the tail each time. The searched text must not be empty, or the search would never
// advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(from, start);
        if (at == std::string::npos) break;
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    // After a match the start lies past it, so zero means nothing was found and the text stays
    // untouched.
    if (start == 0) return;
    out.append(text, start, std::string::npos);
    text = std::move(out);
}


// --- the XHTML writer of scene HTML ---------------------------------------------------------------

/// What may stand where the writer is: any flow content, phrasing content only, or list items only.
enum class Context { flow, phrasing, list };

// The inline elements a page keeps. An element in neither this list nor is_block loses its tags,
// and its content too if is_dropped_with_content names it.
bool is_inline(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_EM: case GUMBO_TAG_I: case GUMBO_TAG_STRONG: case GUMBO_TAG_B: case GUMBO_TAG_U:
    case GUMBO_TAG_S: case GUMBO_TAG_SPAN: return true;
    default: return false;
    }
}

// The block elements a page keeps. A tag added here is written by the last switch of write_node,
// whose default treats it as a container of flow content.
bool is_block(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_LI:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_HR: return true;
    default: return false;
    }
}

/// Elements whose content never reaches a page.
bool is_dropped_with_content(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH:
    case GUMBO_TAG_TITLE: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_SELECT: case GUMBO_TAG_HEAD: case GUMBO_TAG_IMG:
    case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO: case GUMBO_TAG_CANVAS: case GUMBO_TAG_FRAMESET:
        return true;
    default: return false;
    }
}

void write_text(std::string& out, const char* raw) {
    // Character references are decoded by now, so a decoded U+FFFE or surrogate goes here too.
    const std::string allowed = without_xml_controls(raw);
    // The text is handled as a C string, so looking one byte ahead is fine at the end as well: it
    // meets the terminating zero.
    for (const char* c = allowed.c_str(); *c; ++c) {
        auto byte = static_cast<unsigned char>(*c);
        switch (*c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            // The bytes C2 A0 are the UTF-8 form of the no-break space. It is written as a numeric
            // reference, and the extra increment skips its second byte.
            if (byte == 0xC2 && static_cast<unsigned char>(c[1]) == 0xA0) {
                out += "&#160;";
                ++c;
            } else if (byte >= 0x20 || *c == '\t' || *c == '\n' || *c == '\r') {
                out += *c;
            }
        }
    }
}

// Blank nodes between list items, such as line breaks in the source, must not be turned into items
// of their own.
bool is_blank(const GumboNode* node) {
    return node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_COMMENT;
}

// Declared ahead because write_children and write_node call each other.
void write_node(std::string& out, const GumboNode* node, Context context);

// Reads the node as an element, so it must be given an element or template node, never a text
// node.
void write_children(std::string& out, const GumboNode* node, Context context) {
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        write_node(out, static_cast<const GumboNode*>(children.data[i]), context);
    }
}

// Writes only the tag name, which is how all attributes disappear. An explicit closing tag is
// written even when there are no children.
void write_element(std::string& out, const GumboNode* node, Context inner) {
    const char* name = gumbo_normalized_tagname(node->v.element.tag);
    out += '<';
    out += name;
    out += '>';
    write_children(out, node, inner);
    out += "</";
    out += name;
    out += '>';
}

void write_node(std::string& out, const GumboNode* node, Context context) {
    if (node->type == GUMBO_NODE_COMMENT) return;
    // For example, loose text beside an item in a list becomes a second item. The inner call uses
    // the flow context, which also keeps it from entering this branch again for the same node.
    if (context == Context::list && !is_blank(node) &&
        !(node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_LI)) {
        // Lists hold only items: anything else becomes an item of its own.
        if (node->type == GUMBO_NODE_ELEMENT && is_dropped_with_content(node->v.element.tag)) return;
        out += "<li>";
        write_node(out, node, Context::flow);
        out += "</li>";
        return;
    }
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
        write_text(out, node->v.text.text);
        return;
    // A template node reaches the tag checks too, where its tag is among those dropped with their
    // content.
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        break;
    default:
        return;
    }
    GumboTag tag = node->v.element.tag;
    if (is_dropped_with_content(tag)) return;
    if (tag == GUMBO_TAG_BR) {
        out += "<br/>";
        return;
    }
    if (is_inline(tag)) {
        write_element(out, node, Context::phrasing);
        return;
    }
    if (!is_block(tag)) {
        // The context is passed on unchanged, so a paragraph inside a div is still written as a
        // paragraph, and an unknown element inside emphasis still admits only phrasing content.
        write_children(out, node, context);  // any other element leaves only its content
        return;
    }
    // A block cannot stand inside a paragraph, heading or inline element, so only its content is
    // kept: a paragraph within strong text leaves just its words there. A rule has no content and
    // vanishes.
    if (context == Context::phrasing) {
        if (tag != GUMBO_TAG_HR) write_children(out, node, context);
        return;
    }
    switch (tag) {
    case GUMBO_TAG_HR: out += "<hr/>"; return;
    case GUMBO_TAG_P: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
        write_element(out, node, Context::phrasing);
        return;
    case GUMBO_TAG_UL: case GUMBO_TAG_OL: write_element(out, node, Context::list); return;
    case GUMBO_TAG_LI:
        // An item is valid only directly in a list; anywhere else its content is written without
        // the item tags.
        if (context == Context::list) write_element(out, node, Context::flow);
        else write_children(out, node, context);
        return;
    // Of the block tags only the blockquote is left for this case.
    default: write_element(out, node, Context::flow); return;
    }
}

std::string scene_html_as_xhtml(const std::string& html) {
    // Gumbo completes any input to a whole document with html, head and body, so even a bare
    // fragment has a body to read from. The tree belongs to the output object and must be written
    // out before that is destroyed.
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::string out;
    // The extra eighth leaves room for added closing tags and longer references, so the string
    // seldom has to grow.
    out.reserve(html.size() + html.size() / 8);
    const GumboVector& top = output->root->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(top.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) {
            write_children(out, child, Context::flow);
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return out;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string shortest_decimal(double value) {
    std::array<char, 400> buffer{};
    // Without a precision, to_chars gives the fewest digits that read back exactly: 12.0 becomes
    // "12" and 1.15 becomes "1.15". The fixed format rules out an exponent, which is why the
    // buffer is so large.
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc()) return "0";
    return std::string(buffer.data(), end);
}

std::string css_string_contents(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // A backslash or a double quote is escaped by a backslash before the character itself;
        // bytes of 0x80 and above fall through to the last branch, so UTF-8 font names stay whole.
        if (c == '\\' || c == '"') {
            out += '\\';
            // The markup characters are escaped because the style block is parsed as XML, where a
            // raw ampersand or less-than sign would be read as markup. The less-than sign, 0x3C,
            // becomes backslash, "3c" and a space; a line feed, 0x0A, becomes backslash, "a" and a
            // space.
            out += c;
        } else if (c == '<' || c == '>' || c == '&' || byte < 0x20 || byte == 0x7F) {
            // A hexadecimal escape ended by a space, so no following character joins it.
            out += '\\';
            if (byte >= 0x10) out += hex[byte >> 4];
            out += hex[byte & 0xF];
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string build_epub_title_page(std::string_view book_name, const ExportSettings& settings) {
    // The setting is compared and never copied, so an unknown value falls back to "center" and no
    // foreign text can enter the style block.
    const std::string alignment = settings.titlePageAlignment == "right"  ? "right"
                                  : settings.titlePageAlignment == "left" ? "left"
                                                                          : "center";
    const std::string title = escaped_title(book_name);
    std::string page = page_head;
    page += "<head><title>" + title + "</title>\n";
    page += "<style type=\"text/css\">\n";
    page += "body { font-family: serif; text-align: " + alignment + "; margin: 3em 1em; }\n";
    page += "h1 { font-size: 2em; margin-top: 4em; text-align: " + alignment + "; text-indent: 0; }\n";
    page += "p.author { font-size: 1.2em; margin-top: 1em; text-align: " + alignment + "; text-indent: 0; }\n";
    page += "</style>\n</head>\n<body>\n";
    page += "<h1>" + title + "</h1>\n";
    if (!settings.authorName.empty()) page += "<p class=\"author\">" + escaped_title(settings.authorName) + "</p>\n";
    page += "</body>\n</html>";
    return page;
}

std::string build_epub_chapter_page(std::string_view title, std::string_view body, const ExportSettings& settings) {
    const std::string heading = escaped_title(title);
    const std::string alignment = settings.chapterAlignment == "left" ? "left" : "center";
    // An indent of 0.3 gives "text-indent: 0.30in;". Any style other than "indented" separates
    // paragraphs by a gap instead.
    const std::string paragraph = settings.paragraphStyle == "indented"
                                      ? "text-indent: " + fixed_two_decimals(settings.firstLineIndent) + "in;"
                                      : "text-indent: 0; margin-bottom: 0.8em;";
    std::string page = page_head;
    page += "<head><title>" + heading + "</title>\n";
    page += "<style type=\"text/css\">\n";
    page += "body { font-family: \"" + css_string_contents(settings.fontFamily) + "\", serif; font-size: " +
            shortest_decimal(settings.fontSize) + "pt; line-height: " + shortest_decimal(settings.lineSpacing) +
            "; margin: 1em; }\n";
    page += "h1 { text-align: " + alignment + "; font-size: 1.5em; margin: 1em 0 0.5em; page-break-before: always; }\n";
    page += "p { " + paragraph + " margin-top: 0; }\n";
    page += "</style>\n</head>\n<body>\n";
    page += "<h1>" + heading + "</h1>\n";
    // The body goes in as it is, so the caller must pass finished XHTML; generate_epub passes
    // cleaned scenes and its own scene breaks.
    page += body;
    page += "\n</body>\n</html>";
    return page;
}

std::string clean_scene_html_for_epub(std::string_view html) {
    std::string text = trim_white_space(html);
    if (text.empty()) return text;
    // generate_epub calls this from several threads at once. A local static is initialised by
    // exactly one of them, and a constant RE2 object may be used by many at the same time, so the
    // pattern is compiled only once.
    static const RE2 marked_span(R"re((?i)<span\s+[^>]*data-(?:ai-authored|note-id)="[^"]*"[^>]*>([\s\S]*?)</span>)re");
    RE2::GlobalReplace(&text, marked_span, R"(\1)");
    // These run on the raw text before parsing. A "&nbsp;" becomes "&#160;" here, the parser
    // decodes it to the character U+00A0, and write_text puts "&#160;" on the page.
    static const std::array<std::pair<std::string_view, std::string_view>, 10> replacements{{
        {"&nbsp;", "&#160;"},
        {"&ldquo;", "\u201C"},
        {"&rdquo;", "\u201D"},
        {"&lsquo;", "\u2018"},
        {"&rsquo;", "\u2019"},
        {"&mdash;", "\u2014"},
        {"&ndash;", "\u2013"},
        {"&hellip;", "\u2026"},
        {"<br>", "<br/>"},
        {"<hr>", "<hr/>"},
    }};
    for (const auto& [from, to] : replacements) replace_all(text, from, to);
    return scene_html_as_xhtml(text);
}

}  // namespace pagora::exporting
