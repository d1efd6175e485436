/*
 * Turns plain manuscript text into HTML paragraphs. inline_markup_to_html lets
 * italics_by_paragraph rewrite underscored words as markers, splits the result into lines,
 * measures how the text divides its paragraphs and joins the lines accordingly. Each finished
 * paragraph goes through escape_html, and markers become tags last, because tags put in earlier
 * would be escaped as text. The code point helpers decode UTF-8 so that the sentence tests, which
 * serve long undivided text, can recognise curly quotes and dashes.
 */
#include "importer/html_markup.h"

#include <vector>

#include <unicode/uchar.h>

#include "text/unicode_regex.h"
#include "text/utf8_text.h"

using pagora::text::RegexMatch;
using pagora::text::UnicodeRegex;
using pagora::text::trim_unicode_white_space;

namespace pagora::importer {

namespace {

std::string_view trim(std::string_view text) { return trim_unicode_white_space(text); }

// The search resumes after the inserted text, so a replacement is not searched again. `from` must
// not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
}

/// "_words_" between word boundaries become "{{i}}words{{/i}}" within one paragraph.
std::string italic_underscores(std::string_view piece) {
    // An underscore is itself a word character, so the boundaries leave "snake_case_name" alone,
    // while "the _Titanic_ sank" gives "the {{i}}Titanic{{/i}} sank".
    static const UnicodeRegex underscored("\\b_([^_]+?)_\\b");
    std::string out;
    std::size_t copied = 0;
    for (std::size_t from = 0; from <= piece.size();) {
        std::optional<RegexMatch> match = underscored.search(piece, from);
        if (!match) break;
        out.append(piece.substr(copied, match->start() - copied));
        out += "{{i}}";
        out += match->group(1);
        out += "{{/i}}";
        copied = match->end();
        // The pattern needs at least three characters, so the search goes on from the match's end;
        // the other branch keeps an empty match from looping forever.
        from = match->end() > match->start() ? match->end() : match->end() + 1;
    }
    out.append(piece.substr(copied));
    return out;
}

/// The text with underscores made italic in each piece between paragraph breaks ("\r?\n\r?\n").
std::string italics_by_paragraph(std::string_view text) {
    std::string out;
    std::size_t piece_start = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '\n' && text[index] != '\r') continue;
        std::size_t at = index;
        if (text[at] == '\r') ++at;
        if (at >= text.size() || text[at] != '\n') continue;
        std::size_t second = at + 1;
        if (second < text.size() && text[second] == '\r') ++second;
        if (second >= text.size() || text[second] != '\n') continue;
        out += italic_underscores(text.substr(piece_start, index - piece_start));
        // The break is copied unchanged, so the later split still finds the blank line. In
        // "a\n\nb" the break is bytes 1 and 2, and the next piece starts at 3.
        out.append(text.substr(index, second + 1 - index));
        piece_start = second + 1;
        index = second;
    }
    out += italic_underscores(text.substr(piece_start));
    return out;
}

/// The last code point of valid UTF-8 text before `end` and where it starts.
std::pair<char32_t, std::size_t> last_code_point(std::string_view text, std::size_t end) {
    // `end` must be above 0. The loop steps back over continuation bytes to the lead byte.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    auto byte = static_cast<unsigned char>(text[start]);
    std::size_t length = end - start;
    // The mask keeps the lead byte's payload bits. For E2 80 99 the length is 3, so E2 & 0F gives
    // 2, and adding six bits from each of the other bytes gives U+2019.
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t next = 1; next < length; ++next) code = (code << 6) | (text[start + next] & 0x3F);
    return {code, start};
}

std::pair<char32_t, std::size_t> first_code_point(std::string_view text, std::size_t at) {
    auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text yields the replacement character and one byte, so
    // nothing past the end is read.
    if (at + length > text.size()) return {U'\uFFFD', 1};
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t next = 1; next < length; ++next) code = (code << 6) | (text[at + next] & 0x3F);
    return {code, length};
}

bool is_sentence_stop(char32_t code) { return code == '.' || code == '!' || code == '?'; }
bool is_uppercase(char32_t code) { return u_hasBinaryProperty(static_cast<UChar32>(code), UCHAR_UPPERCASE); }

bool ends_sentence(std::string_view line) {
    if (line.empty()) return false;
    auto [last, start] = last_code_point(line, line.size());
    if (is_sentence_stop(last)) return true;
    bool closing = last == '"' || last == '\'' || last == ')' || last == U'\u2019' || last == U'\u201D';
    // One closing mark may follow the stop: a line ending in a full stop and a quote passes, one
    // ending in a stop and two closing marks does not.
    if (!closing || start == 0) return false;
    return is_sentence_stop(last_code_point(line, start).first);
}

bool opens_sentence(std::string_view line) {
    if (line.empty()) return false;
    auto [first, length] = first_code_point(line, 0);
    if (is_uppercase(first) || first == '"' || first == U'\u2014' || first == U'\u201C') return true;
    // A single quote may also begin a contraction such as 'tis, so it counts only before a
    // capital.
    if ((first == '\'' || first == U'\u2018') && length < line.size()) return is_uppercase(first_code_point(line, length).first);
    return false;
}

}  // namespace

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // One pass over the source means the ampersands of inserted entities are not escaped again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string inline_markup_to_html(std::string_view text) {
    if (trim(text).empty()) return {};
    // Taken from the source text, so italics made from underscores do not switch off the reflow
    // below.
    bool markers = text.find("{{b}}") != std::string_view::npos || text.find("{{i}}") != std::string_view::npos;
    std::string converted = italics_by_paragraph(text);
    bool replace_markers = markers || converted.find("{{i}}") != std::string::npos;

    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        std::size_t feed = converted.find('\n', start);
        lines.push_back(std::string_view(converted).substr(start, feed == std::string::npos ? std::string::npos
                                                                                            : feed - start));
        if (feed == std::string::npos) break;
        start = feed + 1;
    }
    // Hard-wrapped text joins whole paragraphs: they end at a blank line, or before an indented line in
    // text that indents its paragraphs. Only lines that no blank line or indent divides at all are
    // cut where a sentence ends and the next line opens one.
    std::size_t non_blank = 0, gaps = 0, indented = 0;
    bool blank_run = false;
    for (std::string_view line : lines) {
        if (trim(line).empty()) {
            // Blank lines before the first text or after the last are not gaps; a run between two
            // texts counts once.
            blank_run = non_blank > 0;
            continue;
        }
        if (blank_run) ++gaps;
        blank_run = false;
        ++non_blank;
        if (non_blank > 1 && (line.front() == ' ' || line.front() == '\t')) ++indented;
    }
    // Indents mark paragraphs when at least two lines have them but fewer than half: 3 of 10
    // qualifies, 5 of 10 does not. The first non-blank line is not counted.
    bool indents = indented >= 2 && 2 * indented < non_blank;
    bool reflow = non_blank >= 11 && !markers && gaps == 0 && !indents;

    std::string html, paragraph;
    auto end_paragraph = [&] {
        if (paragraph.empty()) return;
        html += "<p>" + escape_html(paragraph) + "</p>";
        paragraph.clear();
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::string_view line = trim(lines[index]);
        if (line.empty()) {
            end_paragraph();
            continue;
        }
        // The indent is read from the untrimmed line, which cannot be empty here.
        if (indents && index > 0 && (lines[index].front() == ' ' || lines[index].front() == '\t')) end_paragraph();
        if (!paragraph.empty()) paragraph += ' ';
        paragraph += line;
        if (reflow && index + 1 < lines.size()) {
            std::string_view next = trim(lines[index + 1]);
            // Both sides must agree, so a wrapped line that happens to end in a full stop stays
            // joined when the next begins in lower case.
            if (!next.empty() && ends_sentence(line) && opens_sentence(next)) end_paragraph();
        }
    }
    end_paragraph();
    if (replace_markers) {
        replace_all(html, "{{b}}", "<strong>");
        replace_all(html, "{{/b}}", "</strong>");
        replace_all(html, "{{i}}", "<em>");
        replace_all(html, "{{/i}}", "</em>");
    }
    return html;
}

}  // namespace pagora::importer
