/// The line patterns of a manuscript's division into chapters and scenes, each compiled once.
#pragma once

#include "text/unicode_regex.h"

namespace pagora::importer {

/// A chapter, part, volume, book, stave or episode heading with its number and title (the chapter word
/// also in French, German, Spanish, Italian, Portuguese, Dutch or Russian), a numbered title line
/// ("1. The Storm"), a Markdown heading of level 1 or 2, a heading word such as "Prologue" or
/// "Epilogue", or a CJK chapter heading ("第一章", "第1回").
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
/// A number or capital Roman numeral alone, with an optional full stop: "12.", "IV".
const text::UnicodeRegex& number_line_pattern();
/// A heading line as a reader marks it: "## The Beginning".
const text::UnicodeRegex& marked_heading_pattern();
const text::UnicodeRegex& markdown_level_1_pattern();
const text::UnicodeRegex& markdown_level_2_pattern();

}  // namespace pagora::importer
