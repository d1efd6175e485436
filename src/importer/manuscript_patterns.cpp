#include "importer/manuscript_patterns.h"

using pagora::text::UnicodeRegex;

namespace pagora::importer {

// The patterns, compiled once. Roman numbers of headings count only in capitals (checked strictly
// after the match), so "Book did it" and "# Mild Day" stay prose.
#define PAGORA_HEADING_KEYWORD \
    "(chapter|part|book|volume|stave|episode|chapitre|kapitel|capítulo|capitulo|capitolo|hoofdstuk|глава)"
#define PAGORA_NUMBER_WORD                                                                                  \
    "(?:(?:one|a)\\s+hundred|hundred"                                                                       \
    "|(?:twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)(?:[\\s\\-\u2013]+(?:one|two|three|four|five|six|seven|eight|nine))?" \
    "|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen"                          \
    "|ten|one|two|three|four|five|six|seven|eight|nine)(?![a-z])"
#define PAGORA_SEPARATOR "(\\s*[.:\\-\u2013\u2014])?"
#define PAGORA_MARKDOWN "(?:\\#{1,2}\\s+)?"

// Groups: A keyword 1, number 2, separator 3, title 4; B number 5, title 6; C keyword 7, number 8 (with
// the keyword) or 9 (without), separator 10, title 11; D a heading word 12, title 13; E a CJK chapter
// heading 14, title 15. Number words count only after a keyword.
const UnicodeRegex& heading_pattern() {
    static const UnicodeRegex pattern(
        "(?i)^(?:"
        PAGORA_HEADING_KEYWORD "\\s+(\\d+|(?-i:[IVXLCDM]+)|" PAGORA_NUMBER_WORD ")" PAGORA_SEPARATOR "(?:\\s+(.+))?"
        "|(\\d+)\\s*[.:\\-\u2013\u2014]\\s+(.+)"
        "|\\#{1,2}\\s+(?:" PAGORA_HEADING_KEYWORD "\\s+(\\d+|(?-i:[IVXLCDM]+)|" PAGORA_NUMBER_WORD ")"
        "|(\\d+|(?-i:[IVXLCDM]+)))" PAGORA_SEPARATOR "(?:\\s+(.+))?"
        "|" PAGORA_MARKDOWN "(prologue|epilogue|interlude|afterword|foreword|introduction|preface|coda)"
        "(?:\\s*[.:\\-\u2013\u2014]\\s*(.*?))?"
        "|" PAGORA_MARKDOWN "(\u7b2c(?:[0-9\uff10-\uff19]+|[\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b\u4e5d\u5341\u767e\u5343\u3007\u96f6\u4e24]+)[\u7ae0\u56de])"
        "(?:\\s*[:\uff1a.\\-\u2013\u2014]?\\s*(.+?))?"
        ")\\s*$");
    return pattern;
}

#undef PAGORA_HEADING_KEYWORD
#undef PAGORA_NUMBER_WORD
#undef PAGORA_SEPARATOR
#undef PAGORA_MARKDOWN

const UnicodeRegex& roman_line_pattern() {
    static const UnicodeRegex pattern("(?i)^([IVXLCDM]+)\\s*$");
    return pattern;
}

const UnicodeRegex& strict_roman_pattern() {
    static const UnicodeRegex pattern("^M{0,3}(CM|CD|D?C{0,3})(XC|XL|L?X{0,3})(IX|IV|V?I{0,3})$");
    return pattern;
}

const UnicodeRegex& scene_break_pattern() {
    // Three or more asterisks, dashes or tildes, "# # #", a lone "*", "#", "~", "⁂", "§" or ornament, or
    // one ornament repeated three or more times.
    static const UnicodeRegex pattern(
        "^(?:\\*(?:\\s*\\*){2,}|-{3,}|~{3,}|#\\s*#\\s*#|[*#~⁂§❦❧☙✻✽❖•]|([^\\p{L}\\p{N}\\s])(?:\\s*\\1){2,})\\s*$");
    return pattern;
}

// "Scene" must be a whole word: "Scenery: hills" is prose.
const UnicodeRegex& scene_line_pattern() {
    static const UnicodeRegex pattern(
        "(?i)^Scene\\b\\s*(?:(\\d+|[A-Za-z]+)\\s*)?[-\u2013\u2014:.]+\\s*(.*?)\\s*$|^Scene\\s+(\\d+|[A-Za-z]+)\\s*$");
    return pattern;
}

const UnicodeRegex& act_line_pattern() {
    static const UnicodeRegex pattern(
        "(?i)^(?:\\{\\{[bi/]+\\}\\})*\\s*ACT\\s+(ONE|TWO|THREE|FOUR|FIVE|SIX|SEVEN|EIGHT|NINE|TEN|\\d+|[IVXLCDM]+)"
        "\\s*(?:\\{\\{/[bi]+\\}\\})*\\s*$");
    return pattern;
}

const UnicodeRegex& marked_scene_line_pattern() {
    static const UnicodeRegex pattern(
        "(?i)^(?:\\{\\{[bi/]+\\}\\})*\\s*Scene\\s+(\\d+|[A-Za-z]+)\\s*[-\u2013\u2014:.\\s]*\\s*(.*?)\\s*"
        "(?:\\{\\{/[bi]+\\}\\})*\\s*$");
    return pattern;
}

const UnicodeRegex& number_line_pattern() {
    static const UnicodeRegex pattern("^(\\d{1,4}|[IVXLCDM]+)\\.?$");
    return pattern;
}

const UnicodeRegex& marked_heading_pattern() {
    static const UnicodeRegex pattern("^#{1,6}\\s+(.+?)\\s*$");
    return pattern;
}

const UnicodeRegex& markdown_level_1_pattern() {
    static const UnicodeRegex pattern("^#\\s+(.+)$");
    return pattern;
}

const UnicodeRegex& markdown_level_2_pattern() {
    static const UnicodeRegex pattern("^##\\s+(.+)$");
    return pattern;
}

}  // namespace pagora::importer
