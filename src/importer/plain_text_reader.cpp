#include <optional>

#include "importer/document_readers.h"
#include "text/unicode_regex.h"
#include "text/utf8_text.h"

using pagora::text::RegexMatch;
using pagora::text::UnicodeRegex;
using pagora::text::is_valid_utf8;

namespace pagora::importer {

using readers::trim;

std::string gutenberg_body(std::string_view text) {
    // Both framings: "START OF THE PROJECT …" and the older "START OF THIS PROJECT …".
    static const UnicodeRegex start(R"((?i)\*{3}\s*START OF TH(?:E|IS)? PROJECT GUTENBERG)");
    static const UnicodeRegex end(R"((?i)\*{3}\s*END OF TH(?:E|IS)? PROJECT GUTENBERG)");
    std::string_view body = text;
    if (std::optional<RegexMatch> match = start.search(body)) {
        std::size_t line_end = body.find('\n', match->end());
        body = body.substr(line_end == std::string_view::npos ? match->end() : line_end + 1);
    }
    if (std::optional<RegexMatch> match = end.search(body)) body = body.substr(0, match->start());
    return std::string(trim(body));
}

namespace {

/// Replaces every match of `pattern` (group 1 the emphasised text) by the text between the markers.
std::string mark_runs(std::string_view text, const UnicodeRegex& pattern, std::string_view open, std::string_view close) {
    std::string out;
    std::size_t from = 0;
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

}  // namespace

std::string markdown_emphasis(std::string_view text) {
    if (text.find('*') == std::string_view::npos) return std::string(text);
    // A run stays within its paragraph, opens before and closes after a character that is not white
    // space, and holds a letter or digit, so "* * *" and list bullets stay as they are.
    static const UnicodeRegex strong(
        R"(\*\*(?=[^\s*])((?:[^*\n]|\n(?![ \t]*\r?\n))*?[\p{L}\p{N}](?:[^*\n]|\n(?![ \t]*\r?\n))*?)(?<=[^\s*])\*\*)");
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
    if (!is_valid_utf8(bytes)) return {{}, "Failed to read file: stream did not contain valid UTF-8"};
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // so a first-line heading is found
    std::string body = gutenberg_body(text);
    return {markdown ? markdown_emphasis(body) : std::move(body), {}};
}

}  // namespace readers

}  // namespace pagora::importer
