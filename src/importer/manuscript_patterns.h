/// The line patterns of a manuscript's division into chapters and scenes, each compiled once.
#pragma once

#include "text/unicode_regex.h"

namespace pagora::importer {

/// A chapter, part, volume, book, stave or episode heading with its number and title, a numbered
/// title line ("1. The Storm") or a Markdown heading of level 1 or 2.
const text::UnicodeRegex& heading_pattern();
/// A line of Roman numerals alone, in any case.
const text::UnicodeRegex& roman_line_pattern();
/// A Roman number written correctly in capitals.
const text::UnicodeRegex& strict_roman_pattern();
/// A scene-break line: asterisks, dashes, tildes, "# # #", a lone ornament or one repeated three times.
const text::UnicodeRegex& scene_break_pattern();
/// "Scene 3: The Quay" and its variants; "Scene" as a whole word.
const text::UnicodeRegex& scene_line_pattern();
/// "ACT ONE" and its variants, with emphasis markers around it.
const text::UnicodeRegex& act_line_pattern();
/// A scene line inside an act, with emphasis markers around it.
const text::UnicodeRegex& marked_scene_line_pattern();
const text::UnicodeRegex& markdown_level_1_pattern();
const text::UnicodeRegex& markdown_level_2_pattern();

}  // namespace pagora::importer
