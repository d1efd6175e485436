/*
 * Turns a book and its export settings into Typst markup, and notes at which byte offset each
 * chapter and scene begins. The markup is built front to back: page setup, title page, contents,
 * then each item, whose HTML a SceneScanner rewrites in one pass. Book text is escaped character
 * by character, judged by what has already been written, so output must be appended in order. The
 * offsets let place_at lead a position in the markup back to a chapter. A first build shows which
 * scripts the book uses; if there are any, it is built again with their fonts.
 */
#include "export/typst_markup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include <unicode/utf8.h>

#include "export/font_coverage.h"
#include "export/html_entities.h"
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
    // to_chars ignores the locale, so the decimal separator is a point, as Typst needs. 5.5 with
    // two places gives "5.50".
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
/// line feed, or nothing at all) or a content block, where list and heading markers count as well.
bool at_line_start(const std::string& out) {
    std::size_t index = out.size();
    while (index > 0 && (out[index - 1] == ' ' || out[index - 1] == '\t')) --index;
    if (index == 0 || out[index - 1] == '\n') return true;
    // An opening bracket with a backslash before it is printed text and begins no block. After
    // "#emph[" a dash is therefore escaped, but after "\[" it is not.
    return out[index - 1] == '[' && (index < 2 || out[index - 2] != '\\');
}

/// Whether a "." written now would end a numbered-list marker: only digits since the line start.
bool after_line_start_digits(const std::string& out) {
    std::size_t index = out.size();
    while (index > 0 && out[index - 1] >= '0' && out[index - 1] <= '9') --index;
    // After "12" at the start of a line the period is written as "\.", so the engine sees no list
    // item. In "v2." the letter stands before the digits and the period stays plain.
    return index < out.size() && at_line_start(out.substr(0, index));
}

/// Appends one character of book text so that it prints as written; `after_call` says the text
/// follows a function call's closing bracket, which a "(" or "." would otherwise continue.
void append_text_character(std::string& out, char32_t c, bool after_call = false) {
    if (c == '\\' || is_escaped_character(c)) {
        out += '\\';
    } else if ((c == '=' || c == '-' || c == '+') && at_line_start(out)) {
        out += '\\';
    } else if (c == '.' && after_line_start_digits(out)) {
        out += '\\';
    } else if (after_call && (c == '(' || c == '.')) {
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

// Builds the page rule for a header or a footer. Odd page numbers go to the right and even ones to
// the left, which is the outer edge of a bound book. The code calls folio-hidden(), so folio_rule
// must come earlier in the markup.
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

/// The text a reference name stands for: a named one, "#" and decimal digits, or "#x" and hex digits.
std::optional<std::string> decode_reference(std::string_view name) {
    // The binary search needs html_entities sorted by name; an entry out of order would not be
    // found.
    auto named = std::lower_bound(html_entities.begin(), html_entities.end(), name,
                                  [](const HtmlEntity& entity, std::string_view wanted) { return entity.name < wanted; });
    if (named != html_entities.end() && named->name == name) return std::string(named->text);
    // A lone "#" is refused here, which makes reading digits[0] below valid.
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
    // The whole name must be a number: "#12z" stops early and is refused, and a value too large
    // for 32 bits gives an error. "#x41" is read with base 16 as 65, the letter A.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // Zero, the surrogate range and values above U+10FFFF are no characters that UTF-8 can carry
    // as text.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    std::string text;
    append_utf8(text, static_cast<char32_t>(value));
    return text;
}

bool is_reference_name_character(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
    }
    return is_unicode_alphanumeric(c);
}

bool is_ascii_white_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

/// Quotation marks and brackets after which a straight quote opens a quotation.
bool opens_quotation_after(char32_t c) {
    // Zero is QuoteSetter's mark for the start of a paragraph, where a quote opens. The code
    // points are the dashes and the opening quotation marks, so a quote nested directly in another
    // opens too.
    if (c == 0 || c == '(' || c == '[' || c == '{' || c == '/' || c == 0x2014 || c == 0x2013 || c == 0x201C ||
        c == 0x2018 || c == 0x00AB || c == 0x201E || c == 0x201A) {
        return true;
    }
    // Beyond ASCII the no-break, thin and narrow no-break spaces count as space.
    return c < 0x80 ? is_ascii_white_space(c) : (c == 0x00A0 || c == 0x2009 || c == 0x202F);
}

/// Sets the straight quotation marks of one paragraph as curly ones, reading their direction from the
/// text before them in the same paragraph. The drop-cap paragraph needs this: its initial is set
/// apart from the rest, where the engine's own quotes would lose track of what the initial opened.
class QuoteSetter {
public:
    char32_t set(char32_t c) {
        char32_t out = c;
        if (c == '"') {
            // Only the innermost open mark is looked at. In "Don't," he said, the first double
            // quote follows nothing and opens, the apostrophe follows a letter and leaves the list
            // alone, and the last double quote follows a comma and closes the first.
            bool open_double = !open_.empty() && open_.back() == '"';
            if (open_double && !opens_quotation_after(previous_)) {
                open_.pop_back();
                out = 0x201D;
            } else if (opens_quotation_after(previous_)) {
                open_.push_back('"');
                out = 0x201C;
            } else {
                out = 0x201D;
            }
        } else if (c == '\'') {
            bool open_single = !open_.empty() && open_.back() == '\'';
            // With no single quotation open, a mark after a letter or digit is an apostrophe and
            // changes no state.
            if (!open_single && previous_ != 0 && is_unicode_alphanumeric(previous_)) {
                out = 0x2019;
            } else if (open_single && !opens_quotation_after(previous_)) {
                // With a single quotation open, an apostrophe inside it lands here and ends it
                // early. The output stays right: in 'don't' the last mark then follows a letter
                // with nothing open and becomes the same closing sign.
                open_.pop_back();
                out = 0x2019;
            } else if (opens_quotation_after(previous_)) {
                open_.push_back('\'');
                out = 0x2018;
            } else {
                out = 0x2019;
            }
        } else if (c == 0x201C) {
            // Curly double quotes already in the text are recorded as well, so that a straight
            // mark after them pairs correctly.
            open_.push_back('"');
        } else if (c == 0x201D && !open_.empty() && open_.back() == '"') {
            open_.pop_back();
        }
        // Keeps the mark as it was set, not as it was typed. A single quote right after an opening
        // double one thus sees U+201C and opens as well.
        previous_ = out;
        return out;
    }
    /// A line break counts as white space before the next character.
    void line_break() { previous_ = ' '; }
    void reset() {
        open_.clear();
        previous_ = 0;
    }

private:
    // Open quotations, the innermost last, each stored as its straight mark.
    std::vector<char32_t> open_;
    char32_t previous_ = 0;
};

/// Inline styles, written as function calls so they are valid anywhere, also inside a word.
enum class InlineStyle { emphasis, strong, underline, strike };

// Each of these opens exactly one bracket. The closing code relies on it and writes one "]" for
// each entry of styles_.
const char* opening_of(InlineStyle style) {
    switch (style) {
    case InlineStyle::emphasis: return "#emph[";
    case InlineStyle::strong: return "#strong[";
    case InlineStyle::underline: return "#underline[";
    case InlineStyle::strike: return "#strike[";
    }
    return "#[";
}

// Different tags share a style, so a text opened with "b" may be closed with "strong".
std::optional<InlineStyle> inline_style_of(std::string_view name) {
    if (name == "em" || name == "i") return InlineStyle::emphasis;
    if (name == "strong" || name == "b") return InlineStyle::strong;
    if (name == "u" || name == "ins") return InlineStyle::underline;
    if (name == "s" || name == "strike" || name == "del") return InlineStyle::strike;
    return std::nullopt;
}

/// The heading level of "h1" … "h6", else 0.
int heading_level_of(std::string_view name) {
    // The digit test keeps "hr", which also has two letters, from being taken for a heading.
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return name[1] - '0';
    return 0;
}

/// Text inside a Typst string literal, line ends and tabs as escapes.
std::string typst_string_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            // Carriage returns are dropped below, so a Windows line end becomes a single "\n"
            // escape.
            out += "\\t";
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

/// The single-pass scanner over one scene's HTML.
class SceneScanner {
public:
    // html_ is only a view, so the text behind it must outlive the scanner. scene_html_to_typst
    // runs it at once on its own argument.
    SceneScanner(std::string_view html, bool drop_cap) : html_(html), drop_cap_(drop_cap) {
        output_.reserve(html.size());
    }

    std::string run() {
        // Decoding first lets the loop look ahead and step by characters instead of bytes.
        std::vector<char32_t> characters;
        characters.reserve(html_.size());
        for_each_code_point(html_, [&](char32_t c, std::size_t, std::size_t) { characters.push_back(c); });
        std::size_t index = 0;
        while (index < characters.size()) {
            char32_t c = characters[index++];
            if (c == '<') {
                std::string tag_text;
                while (index < characters.size() && characters[index] != '>') append_utf8(tag_text, characters[index++]);
                // A "<" that is never closed takes everything to the end of the scene as its tag
                // text; the test keeps the index inside the list.
                if (index < characters.size()) ++index;
                handle_tag(tag_text);
            } else if (c == '&') {
                std::string name;
                std::size_t taken = 0;
                // Looks ahead at most ten characters. In "AT&T rocks" the name is "T", which no
                // entity matches, so handle_reference prints the ampersand and the letter again.
                // The semicolon is optional: "&amp" decodes like "&amp;".
                while (index < characters.size() && taken < 10 && is_reference_name_character(characters[index])) {
                    append_utf8(name, characters[index++]);
                    ++taken;
                }
                if (taken < 10 && index < characters.size() && characters[index] == ';') ++index;
                handle_reference(name);
            } else {
                text(c);
            }
        }
        // Closes what the HTML left open, so that the brackets balance. A later paragraph needs
        // nothing here, because only the first one is written inside a bracket.
        end_code_block();
        close_heading();
        close_pending_first_paragraph();
        close_styles();
        return std::move(output_);
    }

private:
    // While the drop-cap paragraph is being gathered, its text and inline styles go to collected_,
    // since close_paragraph must trim the whole before it can be written.
    std::string& active() { return collecting_ ? collected_ : output_; }

    /// One character of book text.
    void text(char32_t c) {
        // Code is kept as it is, without markup escapes; end_code_block puts it into a string
        // literal, which has escapes of its own.
        if (in_code_block_) {
            append_utf8(code_, c);
            return;
        }
        if (collecting_) c = quotes_.set(c);
        append_text_character(active(), c, after_call_);
        // The flag matters for the next character only: in "#emph[x]" followed by "(" the bracket
        // would be read as arguments, but any character after that is harmless.
        after_call_ = false;
    }

    void handle_reference(const std::string& name) {
        if (name.empty()) {
            text('&');
            return;
        }
        if (auto decoded = decode_reference(name)) {
            // Decoded characters take the normal way through text(), so "&#42;" is escaped like a
            // typed asterisk and cannot start bold text.
            for_each_code_point(*decoded, [&](char32_t c, std::size_t, std::size_t) { text(c); });
            return;
        }
        text('&');
        for_each_code_point(name, [&](char32_t c, std::size_t, std::size_t) { text(c); });
    }

    void handle_tag(const std::string& raw) {
        std::string lowered = to_lower_unicode(raw);
        std::string_view tag = trim_unicode_white_space(lowered);
        std::string name;
        if (!tag.empty() && tag.back() == '/') {
            name = first_word(tag.substr(0, tag.size() - 1));
            // A tag of nothing but a slash counts as a line break.
            if (name.empty()) name = "br";
        } else {
            // Attributes are dropped: from "p class=x" only "p" is left. A tag that no branch
            // below knows writes nothing, while the text around it stays.
            name = first_word(tag);
            if (name.empty()) return;
        }
        // Inside a code block only its end and line breaks count. Other tags, such as a "code"
        // nested in "pre", are dropped, so their markup cannot get into the literal.
        if (in_code_block_) {
            if (name == "/pre") end_code_block();
            else if (name == "br") code_ += '\n';
            return;
        }
        const bool closing = name.starts_with('/');
        const std::string_view bare = closing ? std::string_view(name).substr(1) : std::string_view(name);
        if (auto style = inline_style_of(bare)) {
            if (closing) close_style(*style);
            else open_style(*style);
        } else if (int level = heading_level_of(bare)) {
            if (closing) close_heading();
            else open_heading(level);
        } else if (name == "p") {
            close_heading();
            open_paragraph();
        } else if (name == "/p") {
            close_paragraph();
        } else if (name == "br") {
            // A backslash followed by white space is Typst's forced line break. The space before
            // it keeps it apart from the last word.
            active() += " \\\n";
            after_call_ = false;
            quotes_.line_break();
        } else if (name == "li") {
            end_block_text();
            output_ += "- ";
            // While this is above 0, open_paragraph gives no paragraph the initial.
            ++nested_blocks_;
        } else if (name == "/li") {
            end_block_text();
            output_ += '\n';
            // A stray closing tag must not push the count below 0, as nested_blocks_ would then
            // never equal 0 at the scene's own level.
            if (nested_blocks_ > 0) --nested_blocks_;
        } else if (name == "blockquote") {
            end_block_text();
            output_ += "#quote(block: true)[\n";
            ++nested_blocks_;
        } else if (name == "/blockquote") {
            end_block_text();
            output_ += "\n]\n\n";
            if (nested_blocks_ > 0) --nested_blocks_;
        } else if (name == "hr") {
            end_block_text();
            if (paragraph_open_) close_paragraph();
            output_ += "#align(center, line(length: 30%, stroke: 0.5pt))\n\n";
        } else if (name == "pre") {
            end_block_text();
            in_code_block_ = true;
            code_.clear();
        }
    }

    static std::string first_word(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size() && is_ascii_white_space(static_cast<unsigned char>(text[start]))) ++start;
        std::size_t end = start;
        while (end < text.size() && !is_ascii_white_space(static_cast<unsigned char>(text[end]))) ++end;
        return std::string(text.substr(start, end - start));
    }

    void open_style(InlineStyle style) {
        active() += opening_of(style);
        // Pushed in the order in which the brackets are written, so styles_ mirrors the open
        // brackets, the innermost last.
        styles_.push_back(style);
        after_call_ = false;
    }

    /// Closes the innermost open `style` and opens again the styles that were opened inside it.
    void close_style(InlineStyle style) {
        // HTML may close tags crosswise, Typst brackets cannot. For "<b><i>x</b>y</i>", closing
        // strong finds it at index 0, writes two brackets and opens emphasis again, which gives
        // "#strong[#emph[x]]#emph[y]".
        auto found = std::find(styles_.rbegin(), styles_.rend(), style);
        // A closing tag without a matching open one writes no bracket, which would otherwise end
        // an outer block.
        if (found == styles_.rend()) return;
        std::size_t at = static_cast<std::size_t>(styles_.rend() - found) - 1;
        std::vector<InlineStyle> reopened(styles_.begin() + static_cast<std::ptrdiff_t>(at) + 1, styles_.end());
        for (std::size_t count = styles_.size() - at; count > 0; --count) active() += ']';
        styles_.resize(at);
        // Set before the styles are opened again, since open_style clears it: the last thing
        // written is then an opening bracket.
        after_call_ = true;
        for (InlineStyle inner : reopened) open_style(inner);
    }

    /// Closes every open inline style: a block's end ends them.
    void close_styles() {
        if (styles_.empty()) return;
        active().append(styles_.size(), ']');
        styles_.clear();
        after_call_ = true;
    }

    /// Ends what a new block must not sit inside: open styles, a heading, a pending first paragraph.
    void end_block_text() {
        close_heading();
        // Only the first paragraph is wrapped in a bracket that must be closed before a block. A
        // later one is plain text and may stay open, so just its styles are ended.
        if (paragraph_open_ && first_paragraph_) close_paragraph();
        close_styles();
    }

    void open_heading(int level) {
        end_block_text();
        if (paragraph_open_) close_paragraph();
        // Indexed by level - 1, so the level must lie in 1 to 6; heading_level_of gives no other
        // value but 0, which handle_tag does not pass on.
        static constexpr std::array<const char*, 6> sizes{"1.3em", "1.15em", "1em", "1em", "1em", "1em"};
        // A heading inside a scene is written as a styled block, not as a Typst heading. It thus
        // stays out of the contents and is not touched by the show rules for chapter headings. Two
        // brackets stay open until close_heading writes "]]".
        output_ += "#block(above: 1.4em, below: 1em, sticky: true)[#set par(first-line-indent: 0pt, justify: false)\n"
                   "#text(weight: \"bold\", size: ";
        output_ += sizes[static_cast<std::size_t>(level - 1)];
        output_ += ", hyphenate: false)[";
        heading_open_ = true;
        after_call_ = false;
    }

    void close_heading() {
        if (!heading_open_) return;
        // Styles opened inside the heading close first, because their brackets are the inner ones.
        close_styles();
        output_ += "]]\n\n";
        heading_open_ = false;
    }

    void end_code_block() {
        if (!in_code_block_) return;
        in_code_block_ = false;
        while (!code_.empty() && code_.back() == '\n') code_.pop_back();
        // The code is passed as a string, so nothing in it is read as markup. Trailing line feeds
        // were cut before, as they would print as empty lines.
        output_ += "#block(inset: (left: 1em))[#raw(block: true, \"" + typst_string_literal(code_) + "\")]\n\n";
        code_.clear();
    }

    void open_paragraph() {
        // A first paragraph still open when the next one starts is closed first, so its block stays balanced.
        if (paragraph_open_ && first_paragraph_) close_paragraph();
        close_styles();
        if (paragraph_open_) output_ += '\n';
        if (first_paragraph_) {
            // Only a paragraph of the scene itself takes the initial, not one in a list or a quotation.
            if (drop_cap_ && nested_blocks_ == 0) {
                // The paragraph starts clean: the quote state must not carry over, as the setter
                // judges marks only by text of the same paragraph.
                collected_.clear();
                quotes_.reset();
                collecting_ = true;
            } else {
                // The page setup may indent every paragraph; this wrapper takes the indent off the
                // first one when it gets no initial.
                output_ += "#par(first-line-indent: 0pt)[\n";
            }
        }
        paragraph_open_ = true;
        after_call_ = false;
    }

    void close_paragraph() {
        // A closing tag without an open paragraph writes nothing.
        if (!paragraph_open_) return;
        // Must run while collecting_ is still set, so that the closing brackets land in collected_
        // behind the text they belong to.
        close_styles();
        if (first_paragraph_ && collecting_) {
            std::string trimmed(trim_unicode_white_space(collected_));
            // A line break at the end keeps its line feed, or its backslash would escape the bracket.
            std::size_t backslashes = 0;
            while (backslashes < trimmed.size() && trimmed[trimmed.size() - 1 - backslashes] == '\\') ++backslashes;
            // An odd number of backslashes means the last one is a line break; an even number is
            // printed backslashes. A paragraph ending in a "br" tag is trimmed to "Hi \", has one
            // backslash and gets its line feed back.
            if (backslashes % 2 == 1) trimmed += '\n';
            // An empty paragraph writes no initial, but it still counts as the first one: the flag
            // is cleared below, and the next paragraph gets none either.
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
        // Together with the line feed before it this makes the blank line that separates
        // paragraphs in Typst.
        output_ += '\n';
        first_paragraph_ = false;
        paragraph_open_ = false;
        after_call_ = false;
    }

    void close_pending_first_paragraph() {
        if (paragraph_open_ && first_paragraph_) close_paragraph();
    }

    std::string_view html_;
    bool drop_cap_;
    std::string output_;
    std::string collected_;
    std::string code_;
    // Styles whose bracket is open in the active text, the innermost last.
    std::vector<InlineStyle> styles_;
    QuoteSetter quotes_;
    // Stays true until a paragraph has been closed, so it also holds while the first one is open.
    bool first_paragraph_ = true;
    bool paragraph_open_ = false;
    bool collecting_ = false;
    bool heading_open_ = false;
    bool in_code_block_ = false;
    bool after_call_ = false;  ///< the last thing written was a call's closing bracket
    int nested_blocks_ = 0;    ///< open list items and block quotes
};

}  // namespace

// Starts with an empty output, so the first character counts as the start of a line: "1. Dawn"
// becomes "1\. Dawn" and "- x" becomes "\- x".
std::string escape_typst(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for_each_code_point(text, [&](char32_t c, std::size_t, std::size_t) { append_text_character(out, c); });
    return out;
}

// For names inside quotes, where only the backslash and the quote are special. Line feeds pass
// unchanged, unlike in typst_string_literal.
std::string typst_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string typst_page_setup(const ExportSettings& s, ScriptSet scripts) {
    std::string out;
    out += "#set page(width: " + fixed(s.pageWidth, 2) + "in, height: " + fixed(s.pageHeight, 2) +
           "in, margin: (top: " + fixed(s.marginTop, 2) + "in, bottom: " + fixed(s.marginBottom, 2) + "in, ";
    if (s.mirrorMargins) {
        // With mirrored margins the inner edge changes sides from page to page; without them the
        // inside value is the left margin of every page.
        out += "inside: " + fixed(s.marginInside, 2) + "in, outside: " + fixed(s.marginOutside, 2) + "in))\n";
    } else {
        out += "left: " + fixed(s.marginInside, 2) + "in, right: " + fixed(s.marginOutside, 2) + "in))\n";
    }
    out += "#set text(font: " + typst_font_list(s.fontFamily, scripts) + ", size: " + fixed(s.fontSize, 1) + "pt)\n";

    double leading = s.lineSpacing * 0.65;
    bool block = s.paragraphStyle == "block";
    // A positive paragraphSpacing wins. Otherwise it follows the leading: a line spacing of 2
    // gives a leading of 1.3em, and a spacing of 1.95em in block style or 1.3em in the indented
    // style.
    double spacing = s.paragraphSpacing > 0 ? s.paragraphSpacing : (block ? leading * 1.5 : leading);
    if (block) {
        out += "#set par(leading: " + fixed(leading, 2) + "em, spacing: " + fixed(spacing, 2) +
               "em, justify: true)\n#set block(spacing: 1.2em)\n";
    } else {
        // "all: true" also indents paragraphs that follow a heading or another block. Places that
        // want none, like the title page and a scene's first paragraph, therefore set the indent
        // to 0pt themselves.
        out += "#set par(first-line-indent: (amount: " + fixed(s.firstLineIndent, 2) + "in, all: true), leading: " +
               fixed(leading, 2) + "em, spacing: " + fixed(spacing, 2) + "em, justify: true)\n#set block(spacing: 1.2em)\n";
    }

    // Must stand before the page rules below, which call folio-hidden().
    if (prints_folios(s)) out += folio_rule;
    if (s.pageNumbers == "top-outside") out += page_number_block("header");
    else if (s.pageNumbers == "bottom-outside") out += page_number_block("footer");
    else if (s.pageNumbers == "bottom-center") {
        out += "#set page(numbering: \"1\", number-align: center + bottom, footer: context if not folio-hidden() "
               "{ align(center, counter(page).display(\"1\")) })\n";
    }

    out += s.hyphenation ? "#set text(hyphenate: true)\n" : "#set text(hyphenate: false)\n";
    // Headings keep their own alignment and whole words on every page size; code keeps the book's faces.
    out += "#show heading: set text(hyphenate: false)\n#show heading: set par(justify: false)\n";
    out += "#show raw: set text(font: " + typst_font_list(s.fontFamily, scripts) + ")\n";
    // Makes the dropcap function known that SceneScanner writes. Scenes are scanned for an initial
    // only when this same setting is on.
    if (s.dropCaps) out += "#import \"droplet/lib.typ\": dropcap\n";
    return out;
}

// Must name the same values as the branches in typst_page_setup. Any other value prints no page
// numbers, and the marks that folio-hidden() looks for are then left out as well.
bool prints_folios(const ExportSettings& s) {
    return s.pageNumbers == "top-outside" || s.pageNumbers == "bottom-outside" || s.pageNumbers == "bottom-center";
}

std::string typst_font_list(std::string_view family, ScriptSet scripts) {
    // The order matters: the engine takes each character from the first family that has it, so the
    // book's own font comes first and the script faces last.
    std::vector<std::string_view> families{family};
    if (family != broad_fallback_family) families.push_back(broad_fallback_family);
    for (std::size_t script = 0; script < fallback_scripts.size(); ++script) {
        std::string_view face = fallback_scripts[script].family;
        if ((scripts & (ScriptSet{1} << script)) && face != family) families.push_back(face);
    }
    // Happens when the chosen font is itself the broad fallback and no script face is added; a
    // single name needs no list.
    if (families.size() == 1) return "\"" + typst_string(family) + "\"";
    std::string out = "(";
    for (std::size_t index = 0; index < families.size(); ++index) {
        if (index > 0) out += ", ";
        out += "\"" + typst_string(families[index]) + "\"";
    }
    return out + ")";
}

std::string typst_title_page(std::string_view book_name, const ExportSettings& s, ScriptSet scripts) {
    if (!s.includeTitlePage) return {};
    // Any value other than "right" and "left" is centred.
    std::string alignment = s.titlePageAlignment == "right" ? "right" : s.titlePageAlignment == "left" ? "left" : "center";
    // The code block limits the set rule to the title page, so the book's own paragraph indent is
    // back after it.
    std::string out = "#{\nset par(first-line-indent: 0pt)\n[\n";
    out += "#v(3in)\n#align(" + alignment + ", text(font: " + typst_font_list(heading_font(s), scripts) +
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
    // Only needed after a title page; without one the contents open the document, and a break
    // would have nothing to separate.
    if (s.includeTitlePage) out += "#pagebreak()\n";
    out += "#outline(title: \"Contents\", indent: 1em)\n";
    return out;
}

namespace {

/// The document's title and author as the PDF's information records them.
std::string document_metadata(std::string_view book_name, const ExportSettings& s) {
    // The values stand in string literals, so they take the string escapes and not those for
    // markup text.
    std::string out = "#set document(title: \"" + typst_string(book_name) + "\"";
    if (!s.authorName.empty()) out += ", author: \"" + typst_string(s.authorName) + "\"";
    return out + ")\n";
}

BookMarkup markup_with(const ExportBookContent& content, const ExportSettings& s, ScriptSet scripts) {
    BookMarkup book;
    std::vector<MarkupPlace>& places = book.places;
    const bool folios = prints_folios(s);
    // The start and end marks are written as a pair or not at all, since folio-hidden() pairs them
    // by position.
    const bool quiet_pages = folios && (s.includeTitlePage || s.includeToc);
    std::string out = document_metadata(content.book_name, s);
    out += typst_page_setup(s, scripts);
    if (quiet_pages) out += "#metadata(none) <folio-quiet-start>\n";
    out += typst_title_page(content.book_name, s, scripts);
    out += typst_contents(s);
    if (quiet_pages) out += "#metadata(none) <folio-quiet-end>\n";

    const std::string break_space = s.sceneBreakSpacing == "wide" ? "2em" : "1.5em";
    const std::string chapter_alignment = s.chapterAlignment == "left" ? "left" : "center";
    const std::string font = typst_font_list(heading_font(s), scripts);
    const std::string scene_break = "\n#v(" + break_space + ")\n#align(center)[" + escape_typst(s.sceneBreakText) +
                                    "]\n#v(" + break_space + ")\n\n";
    // The marks sit on both sides of the break. If the text ends on page 5, the next odd page is
    // 7, and page 6 lies strictly between them and prints no number. If it ends on page 6, nothing
    // lies between.
    const std::string recto_break = folios ? "#metadata(none) <folio-blank-start>\n#pagebreak(to: \"odd\")\n"
                                             "#metadata(none) <folio-blank-end>\n"
                                           : "#pagebreak(to: \"odd\")\n";
    unsigned chapter_number = 0;
    std::vector<ExportItem> items = build_export_items(content.chapters);
    for (std::size_t index = 0; index < items.size(); ++index) {
        // The first item needs no break when neither a title page nor contents come before it.
        if (index > 0 || s.includeTitlePage || s.includeToc) {
            out += s.chapterStartOn == "right-page" ? recto_break : "#pagebreak()\n";
        }
        const ExportItem& item = items[index];
        if (item.kind == ExportItem::Kind::chapter) {
            // Recorded before the heading is written, so an error in the heading belongs to this
            // chapter. As out only grows, the offsets ascend, which place_at needs.
            places.push_back({out.size(), item.chapter->name, {}});
            // Counts chapters only; matter pages between them do not use up a number.
            ++chapter_number;
            std::string label;
            if (s.chapterNumberFormat == "word") label = "Chapter " + number_to_words(chapter_number);
            else if (s.chapterNumberFormat == "roman") label = "Chapter " + to_roman_numeral(chapter_number);
            else if (s.chapterNumberFormat == "numeric") label = "Chapter " + std::to_string(chapter_number);
            // Written again for each chapter, because a matter page with a title sets a different
            // look that would otherwise last into the chapters after it.
            out += "#show heading.where(level: 1): it => align(" + chapter_alignment + ", text(font: " + font +
                   ", size: 18pt, weight: \"bold\", it.body))\n";
            if (!label.empty()) {
                out += "#align(" + chapter_alignment + ", text(font: " + font +
                       ", size: 12pt, tracking: 0.1em, upper(\"" + escape_typst(label) + "\")))\n#v(0.3em)\n";
            }
            // A real heading, which is what the contents list picks up.
            out += "= " + escape_typst(item.chapter->name) + "\n#v(1.5em)\n";
            bool first_scene = true;
            for (const ExportScene& scene : item.chapter->scenes) {
                std::string_view html = trim_unicode_white_space(scene.html);
                // An empty scene is skipped before the break is written and before first_scene
                // changes, so it leaves no double break and does not use up the chapter's initial.
                if (html.empty()) continue;
                if (!first_scene) out += scene_break;
                // Taken after the scene break, so the break still counts as part of the scene
                // before it.
                places.push_back({out.size(), item.chapter->name, scene.name});
                out += scene_html_to_typst(html, first_scene && s.dropCaps);
                first_scene = false;
            }
        } else {
            std::optional<std::string> title = matter_title(item.scene->scene_type);
            // A matter page without a title of its own is listed under the scene's name and prints
            // no heading.
            places.push_back({out.size(), title ? *title : item.scene->name, item.scene->name});
            if (title) {
                out += "#show heading.where(level: 1): it => align(center, text(font: " + font +
                       ", size: 16pt, style: \"italic\", it.body))\n= " + escape_typst(*title) + "\n#v(1em)\n";
            }
            out += scene_html_to_typst(item.scene->html, false);
        }
    }
    book.text = std::move(out);
    return book;
}

}  // namespace

BookMarkup generate_book_markup(const ExportBookContent& content, const ExportSettings& s) {
    // The first build uses no script fonts and serves to find the scripts in all the text that
    // gets printed. A second build replaces text and places together, because longer font lists
    // shift the offsets behind them.
    BookMarkup book = markup_with(content, s, 0);
    // A script's face joins the font lists only for a book that uses it, so other books stay light.
    if (ScriptSet scripts = scripts_needed(book.text)) book = markup_with(content, s, scripts);
    return book;
}

std::string generate_typst_markup(const ExportBookContent& content, const ExportSettings& s) {
    return generate_book_markup(content, s).text;
}

const MarkupPlace* place_at(const std::vector<MarkupPlace>& places, std::size_t offset) {
    // Finds the first place that starts after the offset and steps back one. With places at 100
    // and 250, offset 180 gives the first, 250 the second, and 40 lies before both and gives
    // nullptr. The list must be sorted by offset.
    auto after = std::upper_bound(places.begin(), places.end(), offset,
                                  [](std::size_t value, const MarkupPlace& place) { return value < place.offset; });
    return after == places.begin() ? nullptr : &*std::prev(after);
}

std::string scene_html_to_typst(std::string_view html, bool drop_cap) {
    std::string_view trimmed = trim_unicode_white_space(html);
    // A scene of white space alone gives no markup at all.
    if (trimmed.empty()) return {};
    return SceneScanner(trimmed, drop_cap).run();
}

}  // namespace pagora::exporting
