#include "importer/manuscript_split.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "importer/manuscript_patterns.h"
#include "text/number_words.h"
#include "text/unicode_regex.h"
#include "text/utf8_text.h"
#include "workspace/word_count.h"

using pagora::text::RegexMatch;
using pagora::text::UnicodeRegex;
using pagora::text::ends_with_sentence_close;
using pagora::text::is_valid_utf8;
using pagora::text::number_word_to_digits;
using pagora::text::trim_unicode_white_space;

namespace pagora::importer {

using workspace::count_prose_words;
using workspace::count_words;

namespace {

using Lines = std::vector<std::string_view>;

std::string_view trim(std::string_view text) { return trim_unicode_white_space(text); }
bool is_blank(std::string_view line) { return trim(line).empty(); }

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_ascii_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_strict_roman(std::string_view numeral) { return strict_roman_pattern().matches(ascii_upper(numeral)); }

struct DetectedHeading {
    std::size_t line = 0;
    std::string kind;    ///< "Chapter", "Part", "Volume" …
    std::string number;  ///< as written
    std::string name;    ///< the title part, or the subtitle line under the heading
    bool subtitle_line = false;  ///< the name comes from the next line, which the content then skips

    /// The key that a contents list repeats: the kind and the number's value.
    std::string key() const {
        if (std::optional<std::string> digits = number_word_to_digits(number)) return kind + " " + *digits;
        if (is_ascii_digits(number)) {
            std::string_view value = number;
            while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
            return kind + " " + std::string(value);
        }
        return kind + " " + ascii_upper(number);
    }

    /// A chapter is called by its name when it has one ("Chapter 1: The Storm" is "The Storm", the number
    /// being its place); other divisions keep their kind and number before it.
    std::string title() const {
        std::string numbered = kind + " " + number;
        if (name.empty()) return numbered;
        return kind == "Chapter" ? name : numbered + ": " + name;
    }
};

/// The line without the bold and italic markup of PDF, DOCX, RTF and Markdown emphasis, trimmed.
std::string without_markup(std::string_view line) {
    std::string out(trim(line));
    if (out.find("{{") == std::string::npos) return out;
    for (std::string_view token : {"{{b}}", "{{/b}}", "{{i}}", "{{/i}}"}) {
        for (std::size_t at; (at = out.find(token)) != std::string::npos;) out.erase(at, token.size());
    }
    return std::string(trim(out));
}

std::string join_lines(const Lines& lines, std::size_t begin, std::size_t end) {
    std::string out;
    for (std::size_t index = begin; index < end && index < lines.size(); ++index) {
        if (index > begin) out += '\n';
        out += lines[index];
    }
    return out;
}

std::string joined_trimmed(const Lines& lines, std::size_t begin, std::size_t end) {
    return std::string(trim(join_lines(lines, begin, end)));
}

ParsedScene make_scene(std::string title, std::string content) {
    ParsedScene scene{std::move(title), std::move(content), 0};
    scene.word_count = count_prose_words(scene.content);
    return scene;
}

ParsedChapter make_chapter(std::string title, std::string content, std::vector<ParsedScene> scenes) {
    ParsedChapter chapter{std::move(title), std::move(content), std::move(scenes), 0};
    chapter.word_count = count_prose_words(chapter.content);
    return chapter;
}

/// The heading that a line states, if it is one; emphasis markup around or inside it is looked through.
std::optional<DetectedHeading> heading_of(const Lines& lines, std::size_t index) {
    std::string line = without_markup(lines[index]);
    std::optional<RegexMatch> match = heading_pattern().search(line);
    if (!match) return std::nullopt;
    bool numbered_line = match->has(5);
    if (numbered_line && index > 0 && !is_blank(lines[index - 1])) return std::nullopt;
    std::string_view number = match->has(2) ? match->group(2)
                              : match->has(5) ? match->group(5)
                              : match->has(8) ? match->group(8)
                                              : match->group(9);
    bool roman = number.find_first_not_of("IVXLCDM") == std::string_view::npos;
    if (roman && !is_strict_roman(number)) return std::nullopt;
    std::string_view keyword = match->has(1) ? match->group(1) : match->group(7);
    std::string_view name = trim(match->has(4) ? match->group(4) : match->has(6) ? match->group(6) : match->group(11));
    bool separated = match->has(3) || match->has(10);
    // "Part one of the plan" is prose: a number in words takes a title only after a separator.
    if (!name.empty() && !separated && number_word_to_digits(number)) return std::nullopt;
    DetectedHeading heading;
    heading.line = index;
    heading.kind = "Chapter";
    if (!keyword.empty()) {
        heading.kind = ascii_lower(keyword);
        heading.kind[0] = static_cast<char>(heading.kind[0] - 'a' + 'A');
    }
    heading.number = std::string(number);
    heading.name = std::string(name);
    return heading;
}

std::vector<DetectedHeading> find_headings(const Lines& lines) {
    std::vector<DetectedHeading> headings;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (is_blank(lines[index])) continue;
        if (std::optional<DetectedHeading> heading = heading_of(lines, index)) headings.push_back(std::move(*heading));
    }
    return headings;
}

std::vector<DetectedHeading> find_roman_headings(const Lines& lines) {
    std::vector<DetectedHeading> headings;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::string_view line = trim(lines[index]);
        if (line.empty()) continue;
        std::optional<RegexMatch> match = roman_line_pattern().search(line);
        if (!match || !is_strict_roman(match->group(1))) continue;
        bool blank_before = index == 0 || is_blank(lines[index - 1]);
        bool blank_after = index + 1 >= lines.size() || is_blank(lines[index + 1]);
        if (blank_before && blank_after) headings.push_back({index, "Chapter", std::string(match->group(1)), "", false});
    }
    if (headings.size() < 2) headings.clear();
    return headings;
}

/// Whether a line reads as prose rather than as a contents entry or a subtitle: more than 8 words, or
/// a closed sentence.
bool prose_line(std::string_view line) {
    std::string text = without_markup(line);
    return !text.empty() && (count_words(text) > 8 || ends_with_sentence_close(text, text.size()));
}

/// Drops the entries of a table of contents. Where kinds and numbers repeat, an entry is a heading that
/// carries no prose before the next heading while a later heading repeats its key; so a numbering
/// that restarts after a volume or part heading keeps every chapter. Without repeats, runs of three
/// or more headings close together go.
std::vector<DetectedHeading> drop_contents_entries(const Lines& lines, std::vector<DetectedHeading> headings) {
    if (headings.size() < 3) return headings;
    std::map<std::string, std::size_t> last_with_key;
    bool repeated = false;
    for (std::size_t index = 0; index < headings.size(); ++index) {
        std::string key = headings[index].key();
        repeated = repeated || last_with_key.contains(key);
        last_with_key[key] = index;
    }
    std::vector<DetectedHeading> kept;
    if (repeated) {
        for (std::size_t index = 0; index < headings.size(); ++index) {
            std::size_t end = index + 1 < headings.size() ? headings[index + 1].line : lines.size();
            bool carries_prose = false;
            for (std::size_t line = headings[index].line + 1; line < end && !carries_prose; ++line) {
                carries_prose = prose_line(lines[line]);
            }
            if (carries_prose || last_with_key[headings[index].key()] == index) kept.push_back(std::move(headings[index]));
        }
        return kept;
    }
    for (std::size_t begin = 0; begin < headings.size();) {
        std::size_t end = begin + 1;
        while (end < headings.size() && headings[end].line <= headings[end - 1].line + 2) ++end;
        if (end - begin < 3) {
            for (std::size_t index = begin; index < end; ++index) kept.push_back(std::move(headings[index]));
        }
        begin = end;
    }
    return kept;
}

/// The book's title from a title line of the front matter ("# Title", as a title style gives it, or
/// "Title: …"), else the file name.
std::string proposed_title(const Lines& lines, std::size_t end, const std::string& path) {
    static const UnicodeRegex title_line("(?i)^(?:#\\s+(.+)|title:\\s*(.+))$");
    for (std::size_t index = 0; index < end && index < lines.size(); ++index) {
        std::string line = without_markup(lines[index]);
        if (line.empty()) continue;
        if (std::optional<RegexMatch> match = title_line.search(line)) {
            std::string_view title = trim(match->has(1) ? match->group(1) : match->group(2));
            if (!title.empty()) return std::string(title);
        }
    }
    return title_from_file_name(path);
}

/// Whether a line may stand as the subtitle under a heading: not blank, at most 8 words.
bool short_line(std::string_view line) { return !is_blank(line) && count_words(line) <= 8; }

ParsedManuscript single_chapter(const Lines& lines, const std::string& path) {
    ParsedManuscript result;
    result.title = title_from_file_name(path);
    std::string content = joined_trimmed(lines, 0, lines.size());
    std::vector<ParsedScene> scenes{make_scene("", content)};
    result.chapters.push_back(make_chapter(result.title, std::move(content), std::move(scenes)));
    return result;
}

std::optional<ParsedManuscript> from_headings(const Lines& lines, std::vector<DetectedHeading> headings,
                                              const std::string& path) {
    headings = drop_contents_entries(lines, std::move(headings));
    if (headings.empty()) return std::nullopt;
    for (DetectedHeading& heading : headings) {
        if (!heading.name.empty() || heading.line + 1 >= lines.size()) continue;
        std::string next = without_markup(lines[heading.line + 1]);
        // A sentence is prose, never a subtitle: "It was raining." under "Chapter 3" stays in the chapter.
        if (short_line(next) && !heading_of(lines, heading.line + 1) && !ends_with_sentence_close(next, next.size())) {
            heading.name = next;
            heading.subtitle_line = true;
        }
    }
    ParsedManuscript result;
    result.title = proposed_title(lines, headings.front().line, path);
    result.front_matter = joined_trimmed(lines, 0, headings.front().line);
    for (std::size_t index = 0; index < headings.size(); ++index) {
        const DetectedHeading& heading = headings[index];
        std::size_t start = heading.line + 1;
        std::size_t end = index + 1 < headings.size() ? headings[index + 1].line : lines.size();
        if (heading.subtitle_line) ++start;
        start = std::min(start, end);
        Lines body(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.begin() + static_cast<std::ptrdiff_t>(end));
        result.chapters.push_back(
            make_chapter(heading.title(), joined_trimmed(lines, start, end), split_chapter_scenes(body)));
    }
    return result;
}

struct SceneHeading {
    std::size_t line = 0;
    std::string title;
};

/// The chapter of an act (or of the scenes before the first act) from the line after `opening` up to
/// `end`, with its scene lines.
ParsedChapter act_chapter(const Lines& lines, std::string title, std::size_t opening, std::size_t end,
                          const std::vector<SceneHeading>& scene_lines) {
    std::string content = joined_trimmed(lines, opening + 1, end);
    std::vector<const SceneHeading*> inside;
    for (const SceneHeading& scene : scene_lines) {
        if (scene.line > opening && scene.line < end) inside.push_back(&scene);
    }
    std::vector<ParsedScene> scenes;
    if (inside.empty()) {
        scenes.push_back(make_scene("", content));
    } else {
        std::string lead = joined_trimmed(lines, opening + 1, inside.front()->line);
        if (!lead.empty()) scenes.push_back(make_scene("", std::move(lead)));
        for (std::size_t index = 0; index < inside.size(); ++index) {
            std::size_t scene_end = index + 1 < inside.size() ? inside[index + 1]->line : end;
            scenes.push_back(make_scene(inside[index]->title, joined_trimmed(lines, inside[index]->line + 1, scene_end)));
        }
    }
    return make_chapter(std::move(title), std::move(content), std::move(scenes));
}

std::optional<ParsedManuscript> from_acts(const Lines& lines, const std::string& path) {
    std::vector<SceneHeading> acts, scene_lines;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::string_view line = trim(lines[index]);
        if (line.empty()) continue;
        if (std::optional<RegexMatch> act = act_line_pattern().search(line)) {
            std::string_view number = act->group(1);
            std::string value;
            if (std::optional<std::uint32_t> word = number_word_value(number)) {
                value = std::to_string(*word);
            } else if (is_ascii_digits(number) && number.size() <= 9) {
                value = std::to_string(std::stoul(std::string(number)));
            } else {
                value = ascii_upper(number);
            }
            acts.push_back({index, "Act " + value});
        }
        if (std::optional<RegexMatch> scene = marked_scene_line_pattern().search(line)) {
            std::string_view number = scene->group(1);
            std::optional<std::uint32_t> word = number_word_value(number);
            std::string number_text = word ? std::to_string(*word) : std::string(number);
            std::string title(trim(scene->group(2)));
            for (std::string_view token : {"{{b}}", "{{/b}}", "{{i}}", "{{/i}}"}) {
                for (std::size_t at; (at = title.find(token)) != std::string::npos;) title.erase(at, token.size());
            }
            title = std::string(trim(title));
            scene_lines.push_back({index, title.empty() ? "Scene " + number_text : "Scene " + number_text + " - " + title});
        }
    }
    if (scene_lines.size() < 2) return std::nullopt;
    ParsedManuscript result;
    result.title = title_from_file_name(path);
    if (acts.empty()) {
        result.front_matter = joined_trimmed(lines, 0, scene_lines.front().line);
        for (std::size_t index = 0; index < scene_lines.size(); ++index) {
            std::size_t end = index + 1 < scene_lines.size() ? scene_lines[index + 1].line : lines.size();
            std::string content = joined_trimmed(lines, scene_lines[index].line + 1, end);
            std::vector<ParsedScene> scenes{make_scene("", content)};
            result.chapters.push_back(make_chapter(scene_lines[index].title, std::move(content), std::move(scenes)));
        }
        return result;
    }
    std::size_t first_act = acts.front().line, first_scene = scene_lines.front().line;
    result.front_matter = joined_trimmed(lines, 0, std::min(first_act, first_scene));
    // Scenes before the first act are kept as a chapter of their own, opened by the first of them.
    if (first_scene < first_act) {
        result.chapters.push_back(act_chapter(lines, scene_lines.front().title, first_scene, first_act, scene_lines));
    }
    for (std::size_t index = 0; index < acts.size(); ++index) {
        std::size_t end = index + 1 < acts.size() ? acts[index + 1].line : lines.size();
        result.chapters.push_back(act_chapter(lines, acts[index].title, acts[index].line, end, scene_lines));
    }
    return result;
}

std::optional<ParsedManuscript> from_markdown(const Lines& lines, const std::string& path) {
    std::vector<SceneHeading> level_1, level_2;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::string_view line = trim(lines[index]);
        if (line.empty()) continue;
        if (std::optional<RegexMatch> match = markdown_level_2_pattern().search(line)) {
            level_2.push_back({index, std::string(trim(match->group(1)))});
        } else if (std::optional<RegexMatch> match = markdown_level_1_pattern().search(line)) {
            level_1.push_back({index, std::string(trim(match->group(1)))});
        }
    }
    std::vector<SceneHeading> chapters;
    if (level_2.size() >= 2) chapters = level_2;
    else if (level_1.size() >= 3) chapters.assign(level_1.begin() + 1, level_1.end());
    else return std::nullopt;
    ParsedManuscript result;
    result.title = title_from_file_name(path);
    for (const SceneHeading& heading : level_1) {
        if (heading.line < chapters.front().line) {
            result.title = heading.title;
            break;
        }
    }
    result.front_matter = joined_trimmed(lines, 0, chapters.front().line);
    for (std::size_t index = 0; index < chapters.size(); ++index) {
        std::size_t start = chapters[index].line + 1;
        std::size_t end = index + 1 < chapters.size() ? chapters[index + 1].line : lines.size();
        Lines body(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.begin() + static_cast<std::ptrdiff_t>(end));
        result.chapters.push_back(
            make_chapter(chapters[index].title, joined_trimmed(lines, start, end), split_chapter_scenes(body)));
    }
    return result;
}

}  // namespace

std::vector<std::string_view> split_text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::uint32_t estimated_tokens_for(std::uint64_t words) {
    double tokens = static_cast<double>(words) * 1.3;
    return tokens >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(tokens);
}

std::string title_from_file_name(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || name == "." || name == "..") return "Untitled";
    std::size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return is_valid_utf8(stem) ? stem : "Untitled";
}

std::optional<std::uint32_t> number_word_value(std::string_view word) {
    static constexpr std::string_view words[] = {"one", "two",   "three", "four", "five",
                                                 "six", "seven", "eight", "nine", "ten"};
    std::string lower = ascii_lower(word);
    for (std::uint32_t index = 0; index < 10; ++index) {
        if (lower == words[index]) return index + 1;
    }
    return std::nullopt;
}

std::vector<ParsedScene> split_chapter_scenes(const std::vector<std::string_view>& lines) {
    std::vector<ParsedScene> scenes;
    std::vector<std::string_view> buffer;
    std::string pending;
    // Adds the buffered lines as a scene when they hold text; answers whether one was added.
    auto close_scene = [&] {
        std::string content;
        for (std::size_t index = 0; index < buffer.size(); ++index) {
            if (index > 0) content += '\n';
            content += buffer[index];
        }
        buffer.clear();
        std::string_view trimmed = trim(content);
        if (trimmed.empty()) return false;
        scenes.push_back(make_scene(pending, std::string(trimmed)));
        return true;
    };
    for (std::string_view line : lines) {
        std::string_view trimmed = trim(line);
        if (std::optional<RegexMatch> match = scene_line_pattern().search(trimmed)) {
            close_scene();
            std::string_view title = trim(match->group(2));
            if (!title.empty()) pending = std::string(title);
            else if (match->has(1)) pending = "Scene " + std::string(match->group(1));
            else if (match->has(3)) pending = "Scene " + std::string(match->group(3));
            else pending.clear();
        } else if (scene_break_pattern().matches(trimmed)) {
            if (close_scene()) pending.clear();
        } else {
            buffer.push_back(line);
        }
    }
    close_scene();
    if (scenes.size() == 1) {
        scenes.front().title.clear();
    } else {
        for (std::size_t index = 0; index < scenes.size(); ++index) {
            if (scenes[index].title.empty()) scenes[index].title = "Scene " + std::to_string(index + 1);
        }
    }
    return scenes;
}

ParsedManuscript split_manuscript(std::string_view text, const std::string& path) {
    Lines lines = split_text_lines(text);
    std::optional<ParsedManuscript> result;
    std::vector<DetectedHeading> headings = find_headings(lines);
    if (headings.empty()) headings = find_roman_headings(lines);
    if (!headings.empty()) {
        // A filter that drops every heading leaves the text as one chapter.
        result = from_headings(lines, std::move(headings), path);
        if (!result) result = single_chapter(lines, path);
    }
    if (!result) result = from_acts(lines, path);
    if (!result) result = from_markdown(lines, path);
    if (!result) result = single_chapter(lines, path);
    std::uint64_t words = 0;
    for (const ParsedChapter& chapter : result->chapters) words += chapter.word_count;
    result->word_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(words, UINT32_MAX));
    result->estimated_tokens = estimated_tokens_for(words);
    result->markers_detected = false;
    return std::move(*result);
}

}  // namespace pagora::importer
