#include "export/typst_markup.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include <unicode/utf8.h>

#include "export/font_coverage.h"
#include "text/utf8_text.h"

using pagora::text::append_utf8;
using pagora::text::is_unicode_alphanumeric;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::exporting {

namespace {

/// Plain fixed-point text with `decimals` places, rounded on the exact binary value, ties to even.
std::string fixed(double value, int decimals) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

const std::string& heading_font(const ExportSettings& settings) {
    return settings.headingFontFamily.empty() ? settings.fontFamily : settings.headingFontFamily;
}

bool is_escaped_character(char32_t c) {
    switch (c) {
    case '#': case '*': case '_': case '@': case '$': case '`': case '~':
    case '[': case ']': case '<': case '>': case '/': return true;
    default: return false;
    }
}

/// Whether the next character written to `out` begins a line (only spaces and tabs since the last
/// line feed, or nothing at all).
bool at_line_start(const std::string& out) {
    std::size_t index = out.size();
    while (index > 0 && (out[index - 1] == ' ' || out[index - 1] == '\t')) --index;
    return index == 0 || out[index - 1] == '\n';
}

/// Whether a "." written now would end a numbered-list marker: only digits since the line start.
bool after_line_start_digits(const std::string& out) {
    std::size_t index = out.size();
    while (index > 0 && out[index - 1] >= '0' && out[index - 1] <= '9') --index;
    return index < out.size() && at_line_start(out.substr(0, index));
}

/// Appends one character of book text so that it prints as written.
void append_text_character(std::string& out, char32_t c) {
    if (c == '\\' || is_escaped_character(c)) {
        out += '\\';
    } else if ((c == '=' || c == '-' || c == '+') && at_line_start(out)) {
        out += '\\';
    } else if (c == '.' && after_line_start_digits(out)) {
        out += '\\';
    }
    append_utf8(out, c);
}

/// Decodes the UTF-8 text one code point at a time; a broken sequence counts as U+FFFD.
template <class F>
void for_each_code_point(std::string_view text, F&& visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    while (index < length) {
        std::int32_t start = index;
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        if (c < 0) c = 0xFFFD;
        visit(static_cast<char32_t>(c), static_cast<std::size_t>(start), static_cast<std::size_t>(index));
    }
}

std::string page_number_block(const char* where) {
    return std::string("#set page(") + where +
           ": context if not folio-hidden() {\n  let num = counter(page).get().first()\n  let body = [#num]\n"
           "  if calc.odd(num) { align(right, body) } else { align(left, body) }\n})\n";
}

// No folio on the pages between a quiet start and its end (title page, contents), nor on the pages
// strictly between a blank start and its end (the empty page that puts a chapter on a recto).
constexpr const char* folio_rule =
    "#let folio-hidden() = {\n"
    "  let p = here().page()\n"
    "  let pages(name) = query(label(name)).map(it => it.location().page())\n"
    "  let quiet = pages(\"folio-quiet-start\").zip(pages(\"folio-quiet-end\")).any(((a, b)) => a <= p and p <= b)\n"
    "  let blank = pages(\"folio-blank-start\").zip(pages(\"folio-blank-end\")).any(((a, b)) => a < p and p < b)\n"
    "  quiet or blank\n"
    "}\n";

struct NamedReference {
    std::string_view name;
    char32_t code_point;
};

/// The character references the scanner decodes by name.
constexpr std::array<NamedReference, 22> named_references{{
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0x00A0},
    {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"laquo", 0x00AB}, {"raquo", 0x00BB}, {"copy", 0x00A9},
    {"reg", 0x00AE}, {"trade", 0x2122}, {"shy", 0x00AD}, {"thinsp", 0x2009}, {"deg", 0x00B0},
    {"middot", 0x00B7},
}};

/// The character a reference name stands for: a named one, "#" and decimal digits, or "#x" and hex digits.
std::optional<char32_t> decode_reference(std::string_view name) {
    for (const NamedReference& reference : named_references) {
        if (reference.name == name) return reference.code_point;
    }
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    std::string_view digits = name.substr(1);
    int base = 10;
    if (digits[0] == 'x' || digits[0] == 'X') {
        digits.remove_prefix(1);
        base = 16;
    }
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

bool is_reference_name_character(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
    }
    return is_unicode_alphanumeric(c);
}

bool is_ascii_white_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

/// The single-pass scanner over one scene's HTML.
class SceneScanner {
public:
    SceneScanner(std::string_view html, bool drop_cap) : html_(html), drop_cap_(drop_cap) {
        output_.reserve(html.size());
    }

    std::string run() {
        std::vector<char32_t> characters;
        characters.reserve(html_.size());
        for_each_code_point(html_, [&](char32_t c, std::size_t, std::size_t) { characters.push_back(c); });
        std::size_t index = 0;
        while (index < characters.size()) {
            char32_t c = characters[index++];
            if (c == '<') {
                std::string tag_text;
                while (index < characters.size() && characters[index] != '>') append_utf8(tag_text, characters[index++]);
                if (index < characters.size()) ++index;
                handle_tag(tag_text);
            } else if (c == '&') {
                std::string name;
                std::size_t taken = 0;
                while (index < characters.size() && taken < 10 && is_reference_name_character(characters[index])) {
                    append_utf8(name, characters[index++]);
                    ++taken;
                }
                if (taken < 10 && index < characters.size() && characters[index] == ';') ++index;
                handle_reference(name);
            } else {
                append_text_character(active(), c);
            }
        }
        close_pending_first_paragraph();
        return std::move(output_);
    }

private:
    std::string& active() { return collecting_ ? collected_ : output_; }

    void handle_reference(const std::string& name) {
        if (name.empty()) {
            append_text_character(active(), '&');
            return;
        }
        if (auto decoded = decode_reference(name)) {
            append_text_character(active(), *decoded);
            return;
        }
        append_text_character(active(), '&');
        for_each_code_point(name, [&](char32_t c, std::size_t, std::size_t) { append_text_character(active(), c); });
    }

    void handle_tag(const std::string& raw) {
        std::string lowered = to_lower_unicode(raw);
        std::string_view tag = trim_unicode_white_space(lowered);
        std::string name;
        if (!tag.empty() && tag.back() == '/') {
            name = first_word(tag.substr(0, tag.size() - 1));
            if (name.empty()) name = "br";
        } else {
            name = first_word(tag);
            if (name.empty()) return;
        }
        if (name == "p") {
            open_paragraph();
        } else if (name == "/p") {
            close_paragraph();
        } else if (name == "b" || name == "strong" || name == "/b" || name == "/strong") {
            active() += '*';
        } else if (name == "i" || name == "em" || name == "/i" || name == "/em") {
            active() += '_';
        } else if (name == "br") {
            active() += " \\\n";
        } else if (name == "li") {
            output_ += "- ";
        } else if (name == "/li") {
            output_ += '\n';
        } else if (name == "blockquote") {
            output_ += "#quote(block: true)[\n";
        } else if (name == "/blockquote") {
            output_ += "\n]\n\n";
        }
    }

    static std::string first_word(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size() && is_ascii_white_space(static_cast<unsigned char>(text[start]))) ++start;
        std::size_t end = start;
        while (end < text.size() && !is_ascii_white_space(static_cast<unsigned char>(text[end]))) ++end;
        return std::string(text.substr(start, end - start));
    }

    void open_paragraph() {
        // A first paragraph still open when the next one starts is closed first, so its block stays balanced.
        if (paragraph_open_ && first_paragraph_) close_paragraph();
        if (paragraph_open_) output_ += '\n';
        if (first_paragraph_) {
            if (drop_cap_) {
                collected_.clear();
                collecting_ = true;
            } else {
                output_ += "#par(first-line-indent: 0pt)[\n";
            }
        }
        paragraph_open_ = true;
    }

    void close_paragraph() {
        // A closing tag without an open paragraph writes nothing.
        if (!paragraph_open_) return;
        if (drop_cap_ && first_paragraph_ && collecting_) {
            std::string_view trimmed = trim_unicode_white_space(collected_);
            if (!trimmed.empty()) {
                output_ += "#dropcap(height: 3, justify: true, gap: 4pt, weight: \"bold\")[";
                output_ += trimmed;
                output_ += "]\n";
            }
            collecting_ = false;
        } else if (first_paragraph_) {
            output_ += "\n]\n";
        } else {
            output_ += '\n';
        }
        output_ += '\n';
        first_paragraph_ = false;
        paragraph_open_ = false;
    }

    void close_pending_first_paragraph() {
        if (paragraph_open_ && first_paragraph_) close_paragraph();
    }

    std::string_view html_;
    bool drop_cap_;
    std::string output_;
    std::string collected_;
    bool first_paragraph_ = true;
    bool paragraph_open_ = false;
    bool collecting_ = false;
};

}  // namespace

std::string escape_typst(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for_each_code_point(text, [&](char32_t c, std::size_t, std::size_t) { append_text_character(out, c); });
    return out;
}

std::string typst_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string typst_page_setup(const ExportSettings& s, bool cjk) {
    std::string out;
    out += "#set page(width: " + fixed(s.pageWidth, 2) + "in, height: " + fixed(s.pageHeight, 2) +
           "in, margin: (top: " + fixed(s.marginTop, 2) + "in, bottom: " + fixed(s.marginBottom, 2) + "in, ";
    if (s.mirrorMargins) {
        out += "inside: " + fixed(s.marginInside, 2) + "in, outside: " + fixed(s.marginOutside, 2) + "in))\n";
    } else {
        out += "left: " + fixed(s.marginInside, 2) + "in, right: " + fixed(s.marginOutside, 2) + "in))\n";
    }
    out += "#set text(font: " + typst_font_list(s.fontFamily, cjk) + ", size: " + fixed(s.fontSize, 1) + "pt)\n";

    double leading = s.lineSpacing * 0.65;
    bool block = s.paragraphStyle == "block";
    double spacing = s.paragraphSpacing > 0 ? s.paragraphSpacing : (block ? leading * 1.5 : leading);
    if (block) {
        out += "#set par(leading: " + fixed(leading, 2) + "em, spacing: " + fixed(spacing, 2) +
               "em, justify: true)\n#set block(spacing: 1.2em)\n";
    } else {
        out += "#set par(first-line-indent: (amount: " + fixed(s.firstLineIndent, 2) + "in, all: true), leading: " +
               fixed(leading, 2) + "em, spacing: " + fixed(spacing, 2) + "em, justify: true)\n#set block(spacing: 1.2em)\n";
    }

    if (prints_folios(s)) out += folio_rule;
    if (s.pageNumbers == "top-outside") out += page_number_block("header");
    else if (s.pageNumbers == "bottom-outside") out += page_number_block("footer");
    else if (s.pageNumbers == "bottom-center") {
        out += "#set page(numbering: \"1\", number-align: center + bottom, footer: context if not folio-hidden() "
               "{ align(center, counter(page).display(\"1\")) })\n";
    }

    out += s.hyphenation ? "#set text(hyphenate: true)\n" : "#set text(hyphenate: false)\n";
    if (s.dropCaps) out += "#import \"droplet/lib.typ\": dropcap\n";
    return out;
}

bool prints_folios(const ExportSettings& s) {
    return s.pageNumbers == "top-outside" || s.pageNumbers == "bottom-outside" || s.pageNumbers == "bottom-center";
}

std::string typst_font_list(std::string_view family, bool cjk) {
    std::vector<std::string_view> families{family};
    if (family != broad_fallback_family) families.push_back(broad_fallback_family);
    if (cjk && family != cjk_fallback_family) families.push_back(cjk_fallback_family);
    if (families.size() == 1) return "\"" + typst_string(family) + "\"";
    std::string out = "(";
    for (std::size_t index = 0; index < families.size(); ++index) {
        if (index > 0) out += ", ";
        out += "\"" + typst_string(families[index]) + "\"";
    }
    return out + ")";
}

std::string typst_title_page(std::string_view book_name, const ExportSettings& s, bool cjk) {
    if (!s.includeTitlePage) return {};
    std::string alignment = s.titlePageAlignment == "right" ? "right" : s.titlePageAlignment == "left" ? "left" : "center";
    std::string out = "#{\nset par(first-line-indent: 0pt)\n[\n";
    out += "#v(3in)\n#align(" + alignment + ", text(font: " + typst_font_list(heading_font(s), cjk) +
           ", size: 24pt, weight: \"bold\")[" + escape_typst(book_name) + "])\n";
    if (!s.authorName.empty()) {
        out += "#v(0.5em)\n#align(" + alignment + ", text(size: 14pt)[" + escape_typst(s.authorName) + "])\n";
    }
    out += "]\n}\n";
    return out;
}

std::string typst_contents(const ExportSettings& s) {
    if (!s.includeToc) return {};
    std::string out;
    if (s.includeTitlePage) out += "#pagebreak()\n";
    out += "#outline(title: \"Contents\", indent: 1em)\n";
    return out;
}

namespace {

/// The document's title and author as the PDF's information records them.
std::string document_metadata(std::string_view book_name, const ExportSettings& s) {
    std::string out = "#set document(title: \"" + typst_string(book_name) + "\"";
    if (!s.authorName.empty()) out += ", author: \"" + typst_string(s.authorName) + "\"";
    return out + ")\n";
}

std::string markup_with(const ExportBookContent& content, const ExportSettings& s, bool cjk) {
    const bool folios = prints_folios(s);
    const bool quiet_pages = folios && (s.includeTitlePage || s.includeToc);
    std::string out = document_metadata(content.book_name, s);
    out += typst_page_setup(s, cjk);
    if (quiet_pages) out += "#metadata(none) <folio-quiet-start>\n";
    out += typst_title_page(content.book_name, s, cjk);
    out += typst_contents(s);
    if (quiet_pages) out += "#metadata(none) <folio-quiet-end>\n";

    const std::string break_space = s.sceneBreakSpacing == "wide" ? "2em" : "1.5em";
    const std::string chapter_alignment = s.chapterAlignment == "left" ? "left" : "center";
    const std::string font = typst_font_list(heading_font(s), cjk);
    const std::string scene_break = "\n#v(" + break_space + ")\n#align(center)[" + escape_typst(s.sceneBreakText) +
                                    "]\n#v(" + break_space + ")\n\n";
    const std::string recto_break = folios ? "#metadata(none) <folio-blank-start>\n#pagebreak(to: \"odd\")\n"
                                             "#metadata(none) <folio-blank-end>\n"
                                           : "#pagebreak(to: \"odd\")\n";
    unsigned chapter_number = 0;
    std::vector<ExportItem> items = build_export_items(content.chapters);
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (index > 0 || s.includeTitlePage || s.includeToc) {
            out += s.chapterStartOn == "right-page" ? recto_break : "#pagebreak()\n";
        }
        const ExportItem& item = items[index];
        if (item.kind == ExportItem::Kind::chapter) {
            ++chapter_number;
            std::string label;
            if (s.chapterNumberFormat == "word") label = "Chapter " + number_to_words(chapter_number);
            else if (s.chapterNumberFormat == "roman") label = "Chapter " + to_roman_numeral(chapter_number);
            else if (s.chapterNumberFormat == "numeric") label = "Chapter " + std::to_string(chapter_number);
            out += "#show heading.where(level: 1): it => align(" + chapter_alignment + ", text(font: " + font +
                   ", size: 18pt, weight: \"bold\", it.body))\n";
            if (!label.empty()) {
                out += "#align(" + chapter_alignment + ", text(font: " + font +
                       ", size: 12pt, tracking: 0.1em, upper(\"" + escape_typst(label) + "\")))\n#v(0.3em)\n";
            }
            out += "= " + escape_typst(item.chapter->name) + "\n#v(1.5em)\n";
            bool first_scene = true;
            for (const ExportScene& scene : item.chapter->scenes) {
                std::string_view html = trim_unicode_white_space(scene.html);
                if (html.empty()) continue;
                if (!first_scene) out += scene_break;
                out += scene_html_to_typst(html, first_scene && s.dropCaps);
                first_scene = false;
            }
        } else {
            if (auto title = matter_title(item.scene->scene_type)) {
                out += "#show heading.where(level: 1): it => align(center, text(font: " + font +
                       ", size: 16pt, style: \"italic\", it.body))\n= " + escape_typst(*title) + "\n#v(1em)\n";
            }
            out += scene_html_to_typst(item.scene->html, false);
        }
    }
    return out;
}

}  // namespace

std::string generate_typst_markup(const ExportBookContent& content, const ExportSettings& s) {
    std::string out = markup_with(content, s, false);
    // The CJK face joins the font lists only for a book that uses it, so other books stay light.
    if (needs_cjk_faces(out)) out = markup_with(content, s, true);
    return out;
}

std::string scene_html_to_typst(std::string_view html, bool drop_cap) {
    std::string_view trimmed = trim_unicode_white_space(html);
    if (trimmed.empty()) return {};
    return SceneScanner(trimmed, drop_cap).run();
}

}  // namespace pagora::exporting
