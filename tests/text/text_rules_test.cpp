/*
 * Checks two rules that read UTF-8 by whole characters. trim_trailing_non_alnum cuts from the end
 * back to the last Unicode letter or digit, and ends_with_sentence_close asks whether the
 * character just before a byte position closes a sentence, a quote or a bracket.
 */
#include <gtest/gtest.h>

#include "text/utf8_text.h"

using pagora::text::ends_with_sentence_close;
using pagora::text::trim_trailing_non_alnum;

namespace pagora {
namespace {

TEST(TextRules, TrimTrailingNonAlnum) {
    // The cut is made at the end alone: "  go on  " keeps its leading blanks and the inner one.
    // Text without a letter or digit becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"yes!!", "yes"},
        {"ok.", "ok"},
        {"sure \xF0\x9F\x98\x80", "sure"},       // space and emoji
        {"caf\xC3\xA9", "caf\xC3\xA9"},           // accented letter stays
        {"?!...", ""},
        {"x\xC2\xB2", "x\xC2\xB2"},               // superscript two is a digit
        {"\xD0\xB4\xD0\xB0!", "\xD0\xB4\xD0\xB0"}, // Cyrillic
        {"42 ", "42"},
        {"", ""},
        {"  go on  ", "  go on"},
        {"\xE4\xB8\xAD\xE3\x80\x82", "\xE4\xB8\xAD"},  // CJK ideograph, ideographic full stop
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(trim_trailing_non_alnum(input), expected) << input;
    }
}

TEST(TextRules, EndsWithSentenceClose) {
    const std::string quoted = "He said \xE2\x80\x9Chi.\xE2\x80\x9D";
    struct Case {
        std::string text;
        std::size_t position;
        bool expected;
    };
    // Positions are byte offsets: "it" and the three bytes of U+2019 give 5. A comma does not
    // close, while an apostrophe does, even inside "it's". At 0 there is no character before the
    // position.
    const Case cases[] = {
        {quoted, quoted.size(), true},            // after U+201D, three bytes
        {"it\xE2\x80\x99", 5, true},              // U+2019
        {"word,", 5, false},
        {"word", 4, false},
        {"word.", 0, false},                      // position 0
        {"Stop! Go", 5, true},
        {"(aside)", 7, true},
        {"\"x\"", 3, true},
        {"it's", 3, true},
        {"why?", 4, true},
        {"smile \xF0\x9F\x98\x80", 10, false},    // emoji
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(ends_with_sentence_close(entry.text, entry.position), entry.expected)
            << entry.text << " @" << entry.position;
    }
}

}  // namespace
}  // namespace pagora
