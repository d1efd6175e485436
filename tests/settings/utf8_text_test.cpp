/*
 * Pins down, with literal byte strings, how the text helpers treat invalid, cut and multi-byte
 * UTF-8, and how HTTP status numbers are written out.
 */
#include <gtest/gtest.h>

#include "settings/http_client.h"
#include "settings/utf8_text.h"

namespace pagora {
namespace {

TEST(Utf8Text, LossyDecodingCutsAndTrims) {
    const std::pair<std::string, std::string> lossy[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                      // a cut three-byte character is one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are not UTF-8
    };
    for (const auto& [bytes, text] : lossy) EXPECT_EQ(lossy_utf8(bytes), text);
    EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
    // C0 AF is an overlong two-byte form of the slash, which UTF-8 forbids.
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));

    // The limit counts characters, not bytes: the two characters kept here take three bytes.
    EXPECT_EQ(first_characters("h\xC3\xA9llo", 2), "h\xC3\xA9");
    EXPECT_EQ(first_characters("ab", 5), "ab");
    // U+2003 and U+00A0 are trimmed like ASCII whitespace, while the inner space stays.
    EXPECT_EQ(trim_unicode_whitespace(" \t\xE2\x80\x83x y\xC2\xA0\r\n"), "x y");
    EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80"), "");
}

TEST(HttpClient, StatusTexts) {
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(418), "418 I'm a teapot");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace pagora
