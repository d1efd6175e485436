/*
 * Turns a document's text into chapters and scenes. parse_manuscript extracts the text and picks
 * the way: split_by_markers when there is a chapter marker, split_manuscript otherwise.
 * split_by_markers calls find_markers on the whole text for chapters, then on each chapter's body
 * for scenes, so scene positions count from the start of that body. Positions are byte offsets
 * into UTF-8 text.
 */
#include "importer/manuscript_parsing.h"

#include "base/app_error.h"
#include "importer/document_text.h"
#include "text/utf8_text.h"
#include "workspace/word_count.h"

using pagora::text::trim_unicode_white_space;

namespace pagora::importer {

namespace {

using workspace::count_prose_words;
using workspace::is_white_space;

/// The code point at `index` of valid UTF-8 text and its length.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t index) {
    auto byte = static_cast<unsigned char>(text[index]);
    // The lead byte gives the length: 0xE2, for one, is below 0xF0 but not below 0xE0, so 3.
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text counts as one replacement character of length 1,
    // so callers still move forward and nothing is read past the end.
    if (index + length > text.size()) return {U'\uFFFD', 1};
    // The mask keeps the lead byte's payload bits. For E2 80 83 it is 0x0F, leaving 2; adding six
    // bits from each following byte gives 0x80 and then U+2003.
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t next = 1; next < length; ++next) code = (code << 6) | (text[index + next] & 0x3F);
    return {code, length};
}

/// The first position at or after `index` that is not White_Space (line breaks included).
std::size_t skip_white_space(std::string_view text, std::size_t index) {
    while (index < text.size()) {
        auto [code, length] = code_point_at(text, index);
        if (!is_white_space(code)) break;
        index += length;
    }
    return index;
}

// The second argument must already be in lower case, as only the first is folded. Letters outside
// ASCII have to match byte for byte.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[index]) return false;
    }
    return true;
}

/// The marker "[word]" or "[word:title]" at `at`: where it ends and its title.
std::optional<std::pair<std::size_t, std::string>> marker_at(std::string_view text, std::size_t at,
                                                              std::string_view word) {
    if (at >= text.size() || text[at] != '[') return std::nullopt;
    std::size_t after_word = at + 1 + word.size();
    if (after_word > text.size() || !equals_ignoring_ascii_case(text.substr(at + 1, word.size()), word)) {
        return std::nullopt;
    }
    // White space, even a line break, may stand before the colon: "[chapter : One]" is a marker.
    // "[chapter ]" is not, because the form without a title needs the bracket right after the
    // word.
    std::size_t colon = skip_white_space(text, after_word);
    if (colon < text.size() && text[colon] == ':') {
        std::size_t close = text.find(']', colon + 1);
        // At least one character must follow the colon, so "[chapter:]" is no marker, while
        // "[chapter: ]" is one with an empty title.
        if (close != std::string_view::npos && close > colon + 1) {
            return std::pair{close + 1, std::string(trim_unicode_white_space(text.substr(colon + 1, close - colon - 1)))};
        }
    }
    if (after_word < text.size() && text[after_word] == ']') return std::pair{after_word + 1, std::string()};
    return std::nullopt;
}

/// The text after the first line feed at or after `from`, or `end` when there is none before it.
std::size_t next_line_start(std::string_view text, std::size_t from, std::size_t end) {
    std::size_t feed = text.find('\n', from);
    return feed == std::string_view::npos || feed >= end ? end : feed + 1;
}

ParsedScene scene_of(std::string title, std::string_view content) {
    ParsedScene scene{std::move(title), std::string(trim_unicode_white_space(content)), 0};
    scene.word_count = count_prose_words(scene.content);
    return scene;
}

}  // namespace

std::vector<MarkerMatch> find_markers(std::string_view text, std::string_view word) {
    std::vector<MarkerMatch> matches;
    std::size_t blank_run = std::string_view::npos;  // start of the white-space-only lines just above
    // The bound includes text.size() so that an empty last line is looked at too. When no line
    // feed is left, resume becomes size + 1 and ends the loop.
    for (std::size_t line = 0; line <= text.size();) {
        std::size_t feed = text.find('\n', line);
        std::size_t line_end = feed == std::string_view::npos ? text.size() : feed;
        // The view is cut at the line's end because line feeds are white space as well; without
        // the cut, the skip would run on into later lines.
        std::size_t first = skip_white_space(text.substr(0, line_end), line);
        std::size_t resume = feed == std::string_view::npos ? text.size() + 1 : feed + 1;
        if (first >= line_end) {
            if (blank_run == std::string_view::npos) blank_run = line;
        } else if (auto marker = marker_at(text, first, word)) {
            // Blank lines above a marker go with it and not with the text before. In
            // "a\n\n[chapter]\nb" the match starts at 2, the blank line, and ends at 12.
            matches.push_back({blank_run == std::string_view::npos ? line : blank_run, marker->first,
                               std::move(marker->second)});
            blank_run = std::string_view::npos;
            // A title may run over line breaks: go on at the first line that starts after the match.
            std::size_t after = text.find('\n', marker->first - 1);
            resume = after == std::string_view::npos ? text.size() + 1 : after + 1;
        } else {
            blank_run = std::string_view::npos;
        }
        line = resume;
    }
    return matches;
}

ParsedManuscript split_by_markers(std::string_view text, const std::string& path) {
    std::vector<MarkerMatch> chapters = find_markers(text, "chapter");
    if (chapters.empty()) throw AppError::invalid("Parse error: No [chapter] markers found");
    ParsedManuscript result;
    result.title = title_from_file_name(path);
    // Scene markers before the first chapter are not looked for; they stay in the front matter as
    // text.
    result.front_matter = std::string(trim_unicode_white_space(text.substr(0, chapters.front().start)));
    std::uint64_t words = 0;
    for (std::size_t index = 0; index < chapters.size(); ++index) {
        std::size_t end = index + 1 < chapters.size() ? chapters[index + 1].start : text.size();
        // The body begins on the line after the marker's end, so whatever else stands on that line
        // belongs to no chapter. The cap at end keeps the length below from wrapping round.
        std::size_t start = std::min(next_line_start(text, chapters[index].end, text.size()), end);
        std::string_view body = text.substr(start, end - start);
        ParsedChapter chapter;
        // The number is the chapter's position among all chapters, so an untitled one after a
        // titled first is "Chapter 2".
        chapter.title = chapters[index].title.empty() ? "Chapter " + std::to_string(index + 1) : chapters[index].title;
        chapter.content = std::string(body);
        // Counted over the body as it stands, with its scene marker lines, and not summed from the
        // scenes.
        chapter.word_count = count_prose_words(body);
        std::vector<MarkerMatch> scenes = find_markers(body, "scene");
        if (scenes.empty()) {
            // A blank chapter keeps an empty scene list.
            if (!trim_unicode_white_space(body).empty()) chapter.scenes.push_back(scene_of("", body));
        } else {
            std::string_view lead = trim_unicode_white_space(body.substr(0, scenes.front().start));
            // Text above the first scene marker becomes an untitled scene of its own. It counts in
            // the numbering, so an untitled marker after it is named "Scene 2".
            if (!lead.empty()) chapter.scenes.push_back(scene_of("", lead));
            for (std::size_t scene = 0; scene < scenes.size(); ++scene) {
                std::size_t scene_end = scene + 1 < scenes.size() ? scenes[scene + 1].start : body.size();
                std::size_t scene_start = std::min(next_line_start(body, scenes[scene].end, body.size()), scene_end);
                std::string title = scenes[scene].title.empty()
                                        ? "Scene " + std::to_string(chapter.scenes.size() + 1)
                                        : scenes[scene].title;
                // A marked scene is kept even when it has no text.
                chapter.scenes.push_back(scene_of(std::move(title), body.substr(scene_start, scene_end - scene_start)));
            }
        }
        words += chapter.word_count;
        result.chapters.push_back(std::move(chapter));
    }
    // The sum is held in 64 bits and capped to fit the 32-bit field; the token estimate uses the
    // uncapped sum.
    result.word_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(words, UINT32_MAX));
    result.estimated_tokens = estimated_tokens_for(words);
    result.markers_detected = true;
    return result;
}

ParsedManuscript parse_manuscript(const std::string& file_path, const ReadProgress& progress) {
    DocumentText document = extract_document_text(file_path, progress);
    if (!document.ok()) {
        // Such a failure is passed on word for word as an I/O error, without the "Parse error"
        // prefix.
        if (document.told_as_is) throw AppError::io(document.failure);
        throw AppError::invalid("Parse error: " + document.failure);
    }
    if (trim_unicode_white_space(document.text).empty()) {
        throw AppError::invalid("Parse error: File is empty or no text could be extracted");
    }
    // This search only decides which splitter runs. split_by_markers repeats it to get the
    // positions.
    if (find_markers(document.text, "chapter").empty()) return split_manuscript(document.text, file_path);
    return split_by_markers(document.text, file_path);
}

}  // namespace pagora::importer
