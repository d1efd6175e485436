/*
 * Reads text and Markdown manuscripts into the program's own UTF-8 text with {{b}} and {{i}}
 * markup. A file's bytes are decoded from UTF-16 if they carry its byte order mark, checked as
 * UTF-8, and cut down to the body between Project Gutenberg's marker lines. Markdown then passes
 * through four steps whose order matters: escapes are hidden, footnotes moved to their citations,
 * emphasis marked, and escapes put back. Failures travel back as messages, not exceptions thrown
 * here.
 */
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "importer/document_readers.h"
#include "text/unicode_regex.h"
#include "text/utf8_text.h"

using pagora::text::RegexMatch;
using pagora::text::UnicodeRegex;
using pagora::text::is_valid_utf8;

namespace pagora::importer {

using readers::trim;

// Without either marker the whole text comes back, merely trimmed. Each marker is handled on its
// own, so a text with just one of them is cut at that side alone.
std::string gutenberg_body(std::string_view text) {
    // Both framings: "START OF THE PROJECT …" and the older "START OF THIS PROJECT …".
    static const UnicodeRegex start(R"((?i)\*{3}\s*START OF TH(?:E|IS)? PROJECT GUTENBERG)");
    static const UnicodeRegex end(R"((?i)\*{3}\s*END OF TH(?:E|IS)? PROJECT GUTENBERG)");
    std::string_view body = text;
    if (std::optional<RegexMatch> match = start.search(body)) {
        // The rest of the marker's line, such as the book's title, goes too; when no line feed
        // follows, the cut falls right after the match.
        std::size_t line_end = body.find('\n', match->end());
        body = body.substr(line_end == std::string_view::npos ? match->end() : line_end + 1);
    }
    // Searched in what the start marker left, so the match offsets are relative to body and an end
    // marker before the start is not seen.
    if (std::optional<RegexMatch> match = end.search(body)) body = body.substr(0, match->start());
    return std::string(trim(body));
}

namespace {

/// Replaces every match of `pattern` (group 1 the emphasised text) by the text between the markers.
std::string mark_runs(std::string_view text, const UnicodeRegex& pattern, std::string_view open, std::string_view close) {
    std::string out;
    std::size_t from = 0;
    // Each search resumes after the previous match. The pattern must not match empty text, or from
    // would stop advancing; both patterns used here consume asterisks.
    while (std::optional<RegexMatch> match = pattern.search(text, from)) {
        out.append(text.substr(from, match->start() - from));
        out += open;
        out += match->group(1);
        out += close;
        from = match->end();
    }
    out.append(text.substr(from));
    return out;
}

/// Escaped ASCII punctuation stands in as a private-use character while emphasis and notes are read.
constexpr char32_t escape_base = 0xE000;

// Hides backslash escapes so that the footnote and emphasis patterns cannot see the punctuation.
// "\*" becomes U+E02A, since '*' is 0x2A, and restore_escapes turns it back into a bare '*'. A
// backslash before a letter, digit or space stays as written.
std::string protect_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        if (c == '\\' && index + 1 < text.size()) {
            char next = text[index + 1];
            if (next > 0x20 && next < 0x7F && !std::isalnum(static_cast<unsigned char>(next))) {
                readers::append_utf8(out, escape_base + static_cast<char32_t>(next));
                ++index;
                continue;
            }
            // Just the backslash is dropped; the line feed itself is copied on the next round.
            if (next == '\n') continue;  // a hard line break
            if (next == '\r' && index + 2 < text.size() && text[index + 2] == '\n') continue;
        }
        out += c;
    }
    return out;
}

// The inverse of protect_escapes, to be run once no pattern will look at the text again. The bytes
// EE 80 AA give 0xE000 + 0 + 0x2A, so '*' is written.
std::string restore_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // U+E021 … U+E07E are EE 80 A1 … EE 81 BE in UTF-8.
        if (static_cast<unsigned char>(text[index]) == 0xEE && index + 2 < text.size()) {
            auto second = static_cast<unsigned char>(text[index + 1]), third = static_cast<unsigned char>(text[index + 2]);
            if (second == 0x80 || second == 0x81) {
                char32_t code = 0xE000 + ((second & 0x3F) << 6) + (third & 0x3F);
                // Other private-use characters fall outside this range and are copied byte by
                // byte.
                if (code > escape_base + 0x20 && code < escape_base + 0x7F) {
                    out += static_cast<char>(code - escape_base);
                    index += 2;
                    continue;
                }
            }
        }
        out += text[index];
    }
    return out;
}

/// Footnote definitions taken out of the text and their notes put at their citations.
bool place_footnotes(std::string& text, std::size_t limit, std::string& failure) {
    if (text.find("[^") == std::string::npos) return true;
    static const UnicodeRegex definition(R"(^ {0,3}\[\^([^\]\s]+)\]:[ \t]*(.*)$)");
    static const UnicodeRegex reference(R"(\[\^([^\]\s]+)\])");
    // A map keeps its elements in place when others are inserted, which is what lets open_note
    // point into it across lines.
    std::map<std::string, std::string> notes;
    std::string body;
    body.reserve(text.size());
    std::string* open_note = nullptr;
    bool blank_in_note = false;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        start = end + 1;
        if (std::optional<RegexMatch> match = definition.search(line)) {
            // A label defined twice keeps its last definition, because the same entry is assigned
            // again.
            open_note = &notes[std::string(match->group(1))];
            *open_note = std::string(trim(match->group(2)));
            blank_in_note = false;
            continue;
        }
        if (open_note) {
            if (trim(line).empty()) {
                // Blank lines are held back, as it is not yet known whether an indented line will
                // continue the note.
                blank_in_note = true;
                continue;
            }
            if (line.starts_with("    ") || line.starts_with('\t')) {  // the note goes on
                *open_note += ' ';
                *open_note += trim(line);
                continue;
            }
            // The text resumes after a blank line, so one line feed is given back to keep the
            // paragraphs around the note apart.
            if (blank_in_note) body += '\n';
            open_note = nullptr;
        }
        body.append(line);
        body += '\n';
    }
    // The loop ends every line with a line feed, so the one the source did not have is taken off
    // again.
    if (!text.ends_with('\n') && body.ends_with('\n')) body.pop_back();
    std::string out;
    out.reserve(body.size());
    std::size_t from = 0;
    // The search runs over body while the result grows in out, so a citation inside a note's own
    // text is not expanded and notes citing each other cannot loop.
    while (std::optional<RegexMatch> match = reference.search(body, from)) {
        auto note = notes.find(std::string(match->group(1)));
        out.append(body, from, match->start() - from);
        from = match->end();
        // A citation without a definition stays exactly as written.
        if (note == notes.end()) {
            out += match->group(0);
            continue;
        }
        while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
        out += " [";
        out += note->second;
        out += ']';
        // Checked after each placed note, because one long note cited many times is copied in full
        // each time.
        if (out.size() > limit) {
            failure = fmt::format("the notes placed at their citations would make more than the {} MB of text a "
                                  "manuscript may have",
                                  limit >> 20);
            return false;
        }
    }
    out.append(body, from);
    // Assigned at the very end, so a failure leaves the caller's text as it was.
    text = std::move(out);
    return true;
}

}  // namespace

// Gives nullopt when there is no byte order mark, the length is odd or a surrogate is unpaired.
// The caller then tests the unchanged bytes as UTF-8, and a file with either mark fails there,
// since FE and FF never occur in UTF-8.
std::optional<std::string> utf16_text(std::string_view bytes) {
    bool little = bytes.starts_with("\xFF\xFE"), big = bytes.starts_with("\xFE\xFF");
    if (!little && !big) return std::nullopt;
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    // The worst case: a two-byte unit takes up to three bytes in UTF-8, while a four-byte
    // surrogate pair takes four.
    out.reserve(bytes.size() * 3 / 2);
    auto unit_at = [&](std::size_t index) {
        auto first = static_cast<unsigned char>(bytes[index]), second = static_cast<unsigned char>(bytes[index + 1]);
        return static_cast<char32_t>(little ? first | (second << 8) : (first << 8) | second);
    };
    for (std::size_t index = 0; index < bytes.size(); index += 2) {
        char32_t unit = unit_at(index);
        // A low surrogate is legal only after a high one, and the branch below consumes those.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (index + 3 >= bytes.size()) return std::nullopt;
            char32_t low = unit_at(index + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            index += 2;
        }
        readers::append_utf8(out, unit);
    }
    return out;
}

// An empty result may be genuine, so the caller tells failure by the message. Footnotes are placed
// before emphasis is read, so emphasis inside a note is marked as well.
std::string markdown_text(std::string_view text, std::size_t limit, std::string& failure) {
    std::string protected_text = protect_escapes(text);
    if (!place_footnotes(protected_text, limit, failure)) return {};
    return restore_escapes(markdown_emphasis(protected_text));
}

std::string markdown_emphasis(std::string_view text) {
    if (text.find('*') == std::string_view::npos) return std::string(text);
    // A run stays within its paragraph, opens before and closes after a character that is not white
    // space, and holds a letter or digit, so "* * *" and list bullets stay as they are.
    static const UnicodeRegex strong(
        R"(\*\*(?=[^\s*])((?:[^*\n]|\n(?![ \t]*\r?\n))*?[\p{L}\p{N}](?:[^*\n]|\n(?![ \t]*\r?\n))*?)(?<=[^\s*])\*\*)");
    // Applied after strong, so "***a***" first becomes "*{{b}}a{{/b}}*" and then gets {{i}} around
    // it. The lookarounds refuse an asterisk touching a word character on its outer side, which
    // leaves "2*3*4" alone.
    static const UnicodeRegex emphasis(
        R"((?<![*\w])\*(?=[^\s*])((?:[^*\n]|\n(?![ \t]*\r?\n))*?[\p{L}\p{N}](?:[^*\n]|\n(?![ \t]*\r?\n))*?)(?<=[^\s*])\*(?![*\w]))");
    // Paragraph by paragraph, so each search looks no further than the paragraph it is in.
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start;
        for (;;) {  // the end of the paragraph: the line feed before a blank line, or the text's end
            std::size_t feed = text.find('\n', end);
            if (feed == std::string_view::npos) {
                end = text.size();
                break;
            }
            // A line holding nothing but spaces, tabs or a carriage return counts as blank. In
            // "a\n \nb" the first piece is "a\n", and the blank line starts the next piece, so no
            // character is lost.
            std::size_t next = feed + 1;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r')) ++next;
            end = feed + 1;
            if (next >= text.size() || text[next] == '\n') break;
        }
        std::string_view paragraph = text.substr(start, end - start);
        if (paragraph.find('*') == std::string_view::npos) out += paragraph;
        else out += mark_runs(mark_runs(paragraph, strong, "{{b}}", "{{/b}}"), emphasis, "{{i}}", "{{/i}}");
        start = end;
    }
    return out;
}

namespace readers {

DocumentText read_plain_text(const std::string& path, bool markdown) {
    std::string bytes, error;
    if (!read_manuscript_bytes(path, limits::text_bytes, bytes, error)) return {{}, "Failed to read file: " + error};
    // Decoding comes before the UTF-8 check, which UTF-16 bytes with their mark would fail.
    if (std::optional<std::string> decoded = utf16_text(bytes)) bytes = std::move(*decoded);
    if (!is_valid_utf8(bytes)) {
        // The name goes into a message, so one that is not valid UTF-8 itself is replaced by "The
        // file".
        std::string name = std::filesystem::path(path).filename().string();
        DocumentText refused;
        refused.failure = fmt::format(
            "\u201c{}\u201d is not saved as UTF-8 text (it may be Windows-1252 or another older encoding). Open it in "
            "a text editor, save it again with the encoding UTF-8 (in Notepad: File \u203a Save As, Encoding: UTF-8), "
            "and import the saved file.",
            is_valid_utf8(name) ? name : "The file");
        refused.told_as_is = true;
        return refused;
    }
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // so a first-line heading is found
    // Cut before Markdown is read, so a footnote defined outside the markers is not available to
    // citations within them.
    std::string body = gutenberg_body(text);
    if (!markdown) return {std::move(body), {}};
    std::string failure;
    std::string read = markdown_text(body, limits::text_bytes, failure);
    if (!failure.empty()) return {{}, failure};
    return {std::move(read), {}};
}

}  // namespace readers

}  // namespace pagora::importer
