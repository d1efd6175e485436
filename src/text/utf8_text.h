/// UTF-8 text: validation, full Unicode lower-casing, White_Space trimming and the shared text rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::text {

bool is_valid_utf8(std::string_view bytes);
/// Checks that a text is valid UTF-8; on failure, the decoding error text such as
/// "invalid utf-8 sequence of 1 bytes from index 3".
std::optional<std::string> utf8_error(std::string_view bytes);
/// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
/// The first `count` characters (Unicode scalar values) of valid UTF-8 text; never splits one.
std::string first_characters(std::string_view text, std::size_t count);

/// `position` moved back to the start of the character that holds it (the text's length at or past its end).
std::size_t floor_char_boundary(std::string_view text, std::size_t position);
/// `position` moved forward to the next character start (the text's length at or past its end).
std::size_t ceil_char_boundary(std::string_view text, std::size_t position);
/// The longest beginning of UTF-8 text that is at most `limit` bytes and ends on a character boundary.
std::string_view clip_to_bytes(std::string_view text, std::size_t limit);

/// Full Unicode lower-casing (root locale) of UTF-8 text.
std::string to_lower_unicode(std::string_view text);
/// The text without leading and trailing Unicode White_Space characters.
std::string_view trim_unicode_white_space(std::string_view text);

/// Cuts every trailing character that is not a Unicode letter or digit (Alphabetic or Numeric).
std::string trim_trailing_non_alnum(std::string_view text);
/// Whether the character that ends at byte `position` is one of ! " ' ) . ? U+201D U+2019.
/// False at position 0.
bool ends_with_sentence_close(std::string_view text, std::size_t position);
/// Whether a code point is a letter or digit of any script (Alphabetic, or general category N*).
bool is_unicode_alphanumeric(char32_t code_point);
/// Appends the UTF-8 bytes of a code point; a surrogate or a value past U+10FFFF appends nothing.
void append_utf8(std::string& out, char32_t code_point);

/// A reply cut after every space, as it is streamed (newlines stay inside the pieces); the pieces
/// joined give the reply back.
std::vector<std::string> reply_pieces(std::string_view reply);

}  // namespace pagora::text
