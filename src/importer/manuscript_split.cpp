#include "importer/manuscript_split.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include <deque>

#include <fmt/format.h>

#include "base/app_error.h"
#include "importer/manuscript_patterns.h"
#include "text/number_words.h"
#include "text/unicode_regex.h"
#include "text/utf8_text.h"
#include "workspace/word_count.h"

using pagora::text::RegexMatch;
using pagora::text::UnicodeRegex;
using pagora::text::ends_with_sentence_close;
using pagora::text::is_valid_utf8;
using pagora::text::to_lower_unicode;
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

/// The words that head a part of a book without a number.
enum class HeadingWord { none, opening, front, closing };

HeadingWord heading_word_of(std::string_view lower) {
    if (lower == "prologue") return HeadingWord::opening;
    if (lower == "foreword" || lower == "introduction" || lower == "preface") return HeadingWord::front;
    if (lower == "epilogue" || lower == "interlude" || lower == "afterword" || lower == "coda") return HeadingWord::closing;
    return HeadingWord::none;
}

struct DetectedHeading {
    std::size_t line = 0;
    std::string kind;    ///< "Chapter", "Part", "Volume", "Prologue", "Chapitre" …
    std::string number;  ///< as written; empty for a heading word
    std::string name;    ///< the title part, or the subtitle line under the heading
    bool subtitle_line = false;  ///< the name comes from the next line, which the content then skips
    bool chapter = false;        ///< a chapter word in any language, or a CJK chapter heading
    HeadingWord word = HeadingWord::none;
    std::string label;  ///< the heading as written where it is one token ("第一章")
    std::uint64_t value = 0;  ///< the number's value, for a line of a number alone

    /// The key that a contents list repeats: the kind and the number's value.
    std::string key() const {
        if (!label.empty()) return label;
        if (word != HeadingWord::none) return kind;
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
        std::string numbered = !label.empty() ? label : number.empty() ? kind : kind + " " + number;
        if (name.empty()) return numbered;
        return chapter ? name : numbered + ": " + name;
    }
};

/// The word with its first letter in capitals (Latin and Cyrillic), the rest in small letters.
std::string capitalised(std::string_view word) {
    std::string out = to_lower_unicode(word);
    if (out.empty()) return out;
    auto first = static_cast<unsigned char>(out[0]);
    if (first >= 'a' && first <= 'z') {
        out[0] = static_cast<char>(first - 'a' + 'A');
    } else if (out.size() > 1 && first == 0xD0 && static_cast<unsigned char>(out[1]) >= 0xB0) {
        out[1] = static_cast<char>(static_cast<unsigned char>(out[1]) - 0x20);  // а–п → А–П
    } else if (out.size() > 1 && first == 0xD1 && static_cast<unsigned char>(out[1]) <= 0x8F) {
        out[0] = static_cast<char>(0xD0);  // р–я → Р–Я
        out[1] = static_cast<char>(static_cast<unsigned char>(out[1]) + 0x20);
    } else if (out.size() > 1 && first == 0xC3 && static_cast<unsigned char>(out[1]) >= 0xA0) {
        out[1] = static_cast<char>(static_cast<unsigned char>(out[1]) - 0x20);  // à–þ → À–Þ
    }
    return out;
}

/// Whether a heading's title would hold prose: more than 12 words, a sentence of seven words or more,
/// a CJK title longer than a line or holding a full stop, or a sentence that ends inside it with more
/// words after it ("(Right Whale).--This whale, among the English …").
bool prose_title(std::string_view name) {
    std::uint32_t words = count_words(name);
    if (words > 12) return true;
    if (words >= 7 && ends_with_sentence_close(name, name.size())) return true;
    if (name.find("\u3002") != std::string_view::npos) return true;
    if (words <= 1 && name.size() > 90) return true;
    static const UnicodeRegex inside("[.!?][\"'\u201d\u2019)\\]]*(?:--|\u2014|\\s)+(?=\\S)");
    for (std::size_t from = 0; std::optional<RegexMatch> match = inside.search(name, from); from = match->end()) {
        if (count_words(name.substr(0, match->start())) >= 2 && count_words(name.substr(match->end())) >= 3) return true;
    }
    return false;
}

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
    DetectedHeading heading;
    heading.line = index;
    if (match->has(12)) {
        heading.kind = capitalised(match->group(12));
        heading.word = heading_word_of(to_lower_unicode(match->group(12)));
        heading.name = std::string(trim(match->group(13)));
        if (prose_title(heading.name)) return std::nullopt;
        return heading;
    }
    if (match->has(14)) {
        heading.label = std::string(match->group(14));
        heading.kind = "Chapter";
        heading.chapter = true;
        heading.name = std::string(trim(match->group(15)));
        if (prose_title(heading.name)) return std::nullopt;
        return heading;
    }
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
    // A heading is a line: a paragraph that merely begins like one is prose.
    if (prose_title(name)) return std::nullopt;
    heading.kind = keyword.empty() ? "Chapter" : capitalised(keyword);
    std::string lower = to_lower_unicode(keyword);
    heading.chapter = keyword.empty() || !(lower == "part" || lower == "book" || lower == "volume" ||
                                           lower == "stave" || lower == "episode");
    heading.number = std::string(number);
    heading.name = std::string(name);
    return heading;
}

/// "5,000" for 5000.
std::string in_thousands(std::size_t count) { return fmt::format("{},{:03}", count / 1000, count % 1000); }

[[noreturn]] void refuse_chapters() {
    throw AppError::invalid(fmt::format(
        "Parse error: The manuscript has more than {} chapter headings, more chapters than an import makes. "
        "Divide it into several files and import them one at a time.",
        in_thousands(manuscript_limits::chapters)));
}

[[noreturn]] void refuse_scenes() {
    throw AppError::invalid(fmt::format(
        "Parse error: The manuscript would make more than {} scenes (scene lines and scene breaks), more than an "
        "import makes. Divide it into several files and import them one at a time.",
        in_thousands(manuscript_limits::scenes)));
}

/// Candidates beyond this many cannot all be chapters, even where a contents list repeats each one.
constexpr std::size_t candidate_limit = 2 * manuscript_limits::chapters + 64;

std::vector<DetectedHeading> find_headings(const Lines& lines) {
    std::vector<DetectedHeading> headings;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (is_blank(lines[index])) continue;
        if (std::optional<DetectedHeading> heading = heading_of(lines, index)) {
            headings.push_back(std::move(*heading));
            if (headings.size() > candidate_limit) refuse_chapters();
        }
    }
    return headings;
}

/// The value of a strict Roman numeral in capitals.
std::uint64_t roman_value(std::string_view numeral) {
    std::uint64_t total = 0, last = 0;
    for (auto letter = numeral.rbegin(); letter != numeral.rend(); ++letter) {
        std::uint64_t value = *letter == 'I' ? 1 : *letter == 'V' ? 5 : *letter == 'X' ? 10 : *letter == 'L' ? 50
                              : *letter == 'C' ? 100 : *letter == 'D' ? 500 : 1000;
        total = value < last ? total - value : total + value;
        last = std::max(last, value);
    }
    return total;
}

/// Lines of a number or Roman numeral alone ("1.", "IV"), set apart by blank lines, that count up one by
/// one in runs of three or more; a numbering may start again at 1 (a new volume), and a stray number
/// inside a run is prose.
std::vector<DetectedHeading> find_number_sequence(const Lines& lines) {
    std::vector<DetectedHeading> kept, run;
    auto close_run = [&] {
        if (run.size() >= 3) kept.insert(kept.end(), run.begin(), run.end());
        if (kept.size() > candidate_limit) refuse_chapters();
        run.clear();
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (is_blank(lines[index])) continue;
        bool blank_before = index == 0 || is_blank(lines[index - 1]);
        bool blank_after = index + 1 >= lines.size() || is_blank(lines[index + 1]);
        if (!blank_before || !blank_after) continue;
        std::string line = without_markup(lines[index]);
        std::optional<RegexMatch> match = number_line_pattern().search(line);
        if (!match) continue;
        std::string_view number = match->group(1);
        std::uint64_t value = 0;
        if (is_ascii_digits(number)) {
            value = std::stoull(std::string(number));
        } else if (is_strict_roman(number)) {
            value = roman_value(number);
        } else {
            continue;
        }
        DetectedHeading heading;
        heading.line = index;
        heading.kind = "Chapter";
        heading.number = std::string(number);
        heading.chapter = true;
        heading.value = value;
        if (!run.empty() && value == run.back().value + 1) {
            run.push_back(std::move(heading));
        } else if (run.size() >= 3 && value != 1) {
            continue;  // a number in the text, not the next chapter
        } else {
            close_run();
            run.push_back(std::move(heading));
        }
    }
    close_run();
    return kept;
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
        if (blank_before && blank_after) {
            DetectedHeading heading;
            heading.line = index;
            heading.kind = "Chapter";
            heading.number = std::string(match->group(1));
            heading.chapter = true;
            headings.push_back(std::move(heading));
            if (headings.size() > candidate_limit) refuse_chapters();
        }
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
        std::size_t list_start = headings.size();  // the first entry of the contents list being read
        for (std::size_t index = 0; index < headings.size(); ++index) {
            std::size_t end = index + 1 < headings.size() ? headings[index + 1].line : lines.size();
            bool carries_prose = false;
            for (std::size_t line = headings[index].line + 1; line < end && !carries_prose; ++line) {
                carries_prose = prose_line(lines[line]);
            }
            bool repeated_later = last_with_key[headings[index].key()] != index;
            bool entry = repeated_later && !carries_prose;
            // The list's last entry before a title page or a dedication: the next heading starts the
            // list's keys again.
            if (repeated_later && !entry && list_start < index && index + 1 < headings.size() &&
                headings[index + 1].key() == headings[list_start].key()) {
                entry = true;
            }
            if (entry) {
                if (list_start >= index) list_start = index;
                continue;
            }
            list_start = headings.size();
            kept.push_back(std::move(headings[index]));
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
/// "Title: …"), or from its first line when that is short and a "By …" line follows it, else the
/// file name.
std::string proposed_title(const Lines& lines, std::size_t end, const std::string& path) {
    static const UnicodeRegex title_line("(?i)^(?:#\\s+(.+)|title:\\s*(.+))$");
    static const UnicodeRegex by_line("(?i)^by\\s+\\S");
    std::vector<std::string> opening;  // the first three lines that hold text
    for (std::size_t index = 0; index < end && index < lines.size(); ++index) {
        std::string line = without_markup(lines[index]);
        if (line.empty()) continue;
        if (std::optional<RegexMatch> match = title_line.search(line)) {
            std::string_view title = trim(match->has(1) ? match->group(1) : match->group(2));
            if (!title.empty()) return std::string(title);
        }
        if (opening.size() < 3) opening.push_back(std::move(line));
    }
    if (opening.size() >= 2 && count_words(opening[0]) <= 10 && !opening[0].ends_with('.') &&
        !by_line.search(opening[0]) && (by_line.search(opening[1]) || (opening.size() > 2 && by_line.search(opening[2])))) {
        return opening[0];
    }
    return title_from_file_name(path);
}

/// Whether a line may stand as the subtitle under a heading: not blank, at most 8 words.
bool short_line(std::string_view line) { return !is_blank(line) && count_words(line) <= 8; }

/// Whether runs of two or more blank lines stand out in text whose paragraphs are apart by one blank line.
bool blank_runs_break(const Lines& lines) {
    std::size_t single = 0, longer = 0, run = 0;
    bool seen_text = false;
    for (std::string_view line : lines) {
        if (is_blank(line)) {
            ++run;
            continue;
        }
        if (seen_text && run == 1) ++single;
        if (seen_text && run >= 2) ++longer;
        seen_text = true;
        run = 0;
    }
    return single >= 4 && longer * 4 <= single;
}

ParsedManuscript single_chapter(const Lines& lines, const std::string& path) {
    ParsedManuscript result;
    result.title = title_from_file_name(path);
    std::string content = joined_trimmed(lines, 0, lines.size());
    std::vector<ParsedScene> scenes{make_scene("", content)};
    result.chapters.push_back(make_chapter(result.title, std::move(content), std::move(scenes)));
    return result;
}

/// A heading whose title runs into dot leaders or a page number is a contents entry ("Chapter 3 . . . 41");
/// an ellipsis in a title ("And Then...") is no leader.
bool contents_entry(const DetectedHeading& heading) {
    static const UnicodeRegex leaders("(?:\\.\\s?){4,}|(?:\\.\\s?){3,}\\s*\\d+\\s*$|\u2026\\s*\\d+\\s*$|\\t\\s*\\d+$");
    return !heading.name.empty() && leaders.search(heading.name).has_value();
}

std::optional<ParsedManuscript> from_headings(const Lines& lines, std::vector<DetectedHeading> headings,
                                              const std::string& path, SceneRules rules) {
    std::erase_if(headings, contents_entry);
    headings = drop_contents_entries(lines, std::move(headings));
    // A foreword, introduction or preface before the first numbered chapter stays with the front matter.
    auto first_numbered = std::find_if(headings.begin(), headings.end(),
                                       [](const DetectedHeading& heading) { return heading.word == HeadingWord::none; });
    if (first_numbered == headings.end()) return std::nullopt;
    headings.erase(std::remove_if(headings.begin(), first_numbered,
                                  [](const DetectedHeading& heading) { return heading.word == HeadingWord::front; }),
                   first_numbered);
    if (headings.empty()) return std::nullopt;
    if (headings.size() > manuscript_limits::chapters) refuse_chapters();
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
            make_chapter(heading.title(), joined_trimmed(lines, start, end), split_chapter_scenes(body, rules)));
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
            if (acts.size() > manuscript_limits::chapters) refuse_chapters();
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
            if (scene_lines.size() > manuscript_limits::scenes) refuse_scenes();
        }
    }
    if (scene_lines.size() < 2) return std::nullopt;
    ParsedManuscript result;
    result.title = title_from_file_name(path);
    if (acts.empty() && scene_lines.size() > manuscript_limits::chapters) refuse_chapters();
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

std::optional<ParsedManuscript> from_markdown(const Lines& lines, const std::string& path, SceneRules rules) {
    std::vector<SceneHeading> level_1, level_2;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::string_view line = trim(lines[index]);
        if (line.empty()) continue;
        std::optional<RegexMatch> match = markdown_level_2_pattern().search(line);
        std::vector<SceneHeading>& level = match ? level_2 : level_1;
        if (!match) match = markdown_level_1_pattern().search(line);
        // A heading is a line: a paragraph that merely begins with a marker stays prose.
        if (!match || prose_title(without_markup(match->group(1)))) continue;
        level.push_back({index, std::string(trim(match->group(1)))});
        if (level.size() > manuscript_limits::chapters + 1) refuse_chapters();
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
            make_chapter(chapters[index].title, joined_trimmed(lines, start, end), split_chapter_scenes(body, rules)));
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

std::vector<ParsedScene> split_chapter_scenes(const std::vector<std::string_view>& lines, const SceneRules& rules) {
    std::vector<ParsedScene> scenes;
    std::vector<std::string_view> buffer;
    std::deque<std::string> made;  // the bold paragraphs that heading lines become
    std::string pending;
    bool named = false;  // the pending title is a heading of the text, kept also for a lone scene
    std::vector<bool> named_scenes;
    std::size_t blank_run = 0;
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
        if (rules.scenes_made && ++*rules.scenes_made > manuscript_limits::scenes) refuse_scenes();
        scenes.push_back(make_scene(pending, std::string(trimmed)));
        named_scenes.push_back(named);
        named = false;
        return true;
    };
    auto holds_text = [&] { return std::any_of(buffer.begin(), buffer.end(), [](std::string_view line) { return !is_blank(line); }); };
    for (std::string_view line : lines) {
        std::string_view trimmed = trim(line);
        if (trimmed.empty()) {
            ++blank_run;
            buffer.push_back(line);
            continue;
        }
        bool after_blank_run = blank_run >= 2;
        blank_run = 0;
        if (std::optional<RegexMatch> match = scene_line_pattern().search(trimmed)) {
            close_scene();
            std::string_view title = trim(match->group(2));
            if (!title.empty()) pending = std::string(title);
            else if (match->has(1)) pending = "Scene " + std::string(match->group(1));
            else if (match->has(3)) pending = "Scene " + std::string(match->group(3));
            else pending.clear();
            named = false;
        } else if (scene_break_pattern().matches(trimmed)) {
            if (close_scene()) pending.clear();
        } else if (std::optional<RegexMatch> heading = rules.marked_headings ? marked_heading_pattern().search(trimmed)
                                                                              : std::nullopt) {
            if (after_blank_run && rules.blank_runs_break && close_scene()) pending.clear();
            if (!holds_text()) {
                pending = without_markup(heading->group(1));
                named = true;
            } else {
                made.push_back("{{b}}" + without_markup(heading->group(1)) + "{{/b}}");
                buffer.push_back(made.back());
            }
        } else {
            if (after_blank_run && rules.blank_runs_break && close_scene()) pending.clear();
            buffer.push_back(line);
        }
    }
    close_scene();
    for (std::size_t index = 0; index < scenes.size(); ++index) {
        std::string& title = scenes[index].title;
        if (named_scenes[index]) {
            continue;
        } else if (scenes.size() == 1) {
            title.clear();
        } else if (title.empty()) {
            title = "Scene " + std::to_string(index + 1);
        }
    }
    return scenes;
}

ParsedManuscript split_manuscript(std::string_view text, const std::string& path) {
    Lines lines = split_text_lines(text);
    std::size_t scenes_made = 0;
    std::string extension = to_lower_unicode(std::filesystem::path(path).extension().string());
    SceneRules rules{blank_runs_break(lines), extension == ".md" || extension == ".docx", &scenes_made};
    std::optional<ParsedManuscript> result;
    std::vector<DetectedHeading> headings = find_headings(lines);
    bool numbered = std::any_of(headings.begin(), headings.end(),
                                [](const DetectedHeading& heading) { return heading.word == HeadingWord::none; });
    if (!numbered) {
        // Prologue and epilogue are chapters only of a text divided into chapters, here by lines of a
        // number alone.
        std::vector<DetectedHeading> numbers = find_roman_headings(lines);
        if (numbers.empty()) numbers = find_number_sequence(lines);
        if (numbers.empty()) headings.clear();
        headings.insert(headings.end(), std::make_move_iterator(numbers.begin()), std::make_move_iterator(numbers.end()));
        std::stable_sort(headings.begin(), headings.end(),
                         [](const DetectedHeading& a, const DetectedHeading& b) { return a.line < b.line; });
    }
    if (!headings.empty()) {
        // A filter that drops every heading leaves the text as one chapter.
        result = from_headings(lines, std::move(headings), path, rules);
        if (!result) result = single_chapter(lines, path);
    }
    if (!result) result = from_acts(lines, path);
    if (!result) result = from_markdown(lines, path, rules);
    if (!result) result = single_chapter(lines, path);
    std::uint64_t words = 0;
    for (const ParsedChapter& chapter : result->chapters) words += chapter.word_count;
    result->word_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(words, UINT32_MAX));
    result->estimated_tokens = estimated_tokens_for(words);
    result->markers_detected = false;
    return std::move(*result);
}

}  // namespace pagora::importer
