/// The division of an imported manuscript's text into chapters and scenes by its headings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record_fwd.h"

namespace pagora::importer {

struct ParsedScene {
    std::string title;
    std::string content;
    std::uint32_t word_count = 0;
};

struct ParsedChapter {
    std::string title;
    std::string content;
    std::vector<ParsedScene> scenes;
    std::uint32_t word_count = 0;
};

struct ParsedManuscript {
    std::string title;
    std::string front_matter;
    std::vector<ParsedChapter> chapters;
    std::uint32_t word_count = 0;
    std::uint32_t estimated_tokens = 0;
    bool markers_detected = false;
};

const json::Record<ParsedScene>& json_record(const ParsedScene*);
const json::Record<ParsedChapter>& json_record(const ParsedChapter*);
const json::Record<ParsedManuscript>& json_record(const ParsedManuscript*);

/// The most chapters and scenes one import makes; a manuscript that would make more is refused.
namespace manuscript_limits {
inline constexpr std::size_t chapters = 5000;
inline constexpr std::size_t scenes = 20000;
}  // namespace manuscript_limits

/// How a chapter's text is divided into scenes beyond its scene lines and break lines.
struct SceneRules {
    /// Two or more blank lines together end a scene (in text that otherwise separates paragraphs by one).
    bool blank_runs_break = false;
    /// Lines marked "## Heading" by the reader: a scene's title where one opens a scene, else a bold paragraph.
    bool marked_headings = false;
    /// Scenes made so far and the most that may be made, across the manuscript.
    std::size_t* scenes_made = nullptr;
};

/// Chapters by heading lines, Roman numeral lines, acts and scenes, Markdown headings, or else the
/// whole text as one chapter; never loses a line of prose.
ParsedManuscript split_manuscript(std::string_view text, const std::string& path);

/// The file name without its last extension; "Untitled" without a file name or valid UTF-8 stem.
std::string title_from_file_name(const std::string& path);

/// 1 to 10 for "one" … "ten" in any letter case.
std::optional<std::uint32_t> number_word_value(std::string_view word);

/// A chapter's scenes, divided by scene lines and scene-break lines.
std::vector<ParsedScene> split_chapter_scenes(const std::vector<std::string_view>& lines, const SceneRules& rules = {});

/// words × 1.3, truncated and held within 32 bits.
std::uint32_t estimated_tokens_for(std::uint64_t words);

/// The text's lines at "\n", each without a trailing "\r"; a final "\n" adds no empty line.
std::vector<std::string_view> split_text_lines(std::string_view text);

}  // namespace pagora::importer
