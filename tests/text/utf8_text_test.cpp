/*
 * Checks the UTF-8 helpers on well-formed, cut and malformed bytes. lossy_utf8 puts replacement
 * characters where bytes are bad, is_valid_utf8 answers yes or no, and utf8_error describes the
 * first fault. first_characters and trim_unicode_white_space work on whole characters, not bytes.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "text/utf8_text.h"

using pagora::text::first_characters;
using pagora::text::is_valid_utf8;
using pagora::text::lossy_utf8;
using pagora::text::trim_unicode_white_space;
using pagora::text::utf8_error;

namespace pagora {
namespace {

TEST(Utf8Text, LossyDecodingCutsAndTrims) {
    // "a\xFF" "b" is written as two literals because the hex escape would otherwise take the b as
    // one more digit.
    const std::pair<std::string, std::string> lossy[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                      // a cut three-byte character is one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are not UTF-8
    };
    for (const auto& [bytes, text] : lossy) EXPECT_EQ(lossy_utf8(bytes), text);
    EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));

    // The accented letter takes two bytes, so two characters are three bytes here. Asking for more
    // than there are gives the whole text.
    EXPECT_EQ(first_characters("h\xC3\xA9llo", 2), "h\xC3\xA9");
    EXPECT_EQ(first_characters("ab", 5), "ab");
    EXPECT_EQ(trim_unicode_white_space(" \t\xE2\x80\x83x y\xC2\xA0\r\n"), "x y");
    EXPECT_EQ(trim_unicode_white_space("\xE3\x80\x80"), "");
}

TEST(Utf8Text, AFaultAnywhereInLongAsciiIsFound) {
    // ASCII is checked a block at a time: a bad or cut sequence at any offset still fails the text.
    const std::string ascii(40, 'a');
    // The <= also tries the place after the last byte.
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        std::string before = ascii.substr(0, at), after = ascii.substr(at);
        EXPECT_TRUE(is_valid_utf8(before + "\xC3\xA9" + after)) << at;
        EXPECT_FALSE(is_valid_utf8(before + "\xFF" + after)) << at;
        EXPECT_FALSE(is_valid_utf8(before + "\xE2\x82")) << at;
    }
}

TEST(Utf8Check, NamesTheFirstFault) {
    struct Case {
        std::string text;
        std::optional<std::string> fault;
    };
    // "Incomplete" means the text ended inside a sequence that could still have become valid.
    // "Invalid" counts the bytes that fitted before the one that broke it, and at least 1: E2 82
    // followed by a bracket gives 2, while ED A0 80 gives 1 because A0 cannot follow ED. The index
    // is a byte offset.
    const Case cases[] = {
        {"plain", std::nullopt},
        {"Ålpha – 𝄞", std::nullopt},
        {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"a\xc3", "incomplete utf-8 byte sequence from index 1"},
        {"a\xc3(", "invalid utf-8 sequence of 1 bytes from index 1"},
        {"\xe2\x82", "incomplete utf-8 byte sequence from index 0"},
        {"\xe2\x82(", "invalid utf-8 sequence of 2 bytes from index 0"},
        {"\xf0\x9d\x84(", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // a surrogate
        {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},      // an overlong form
    };
    for (const Case& item : cases) EXPECT_EQ(utf8_error(item.text), item.fault) << item.text;
}

}  // namespace
}  // namespace pagora
