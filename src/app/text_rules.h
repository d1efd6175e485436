/// Two small text rules shared by the chat pipeline and manuscript import.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pagora {

/// Cuts every trailing character that is not a Unicode letter or digit (Alphabetic or Numeric).
std::string trim_trailing_non_alnum(std::string_view text);

/// Whether the character that ends at byte `position` is one of ! " ' ) . ? U+201D U+2019.
/// False at position 0.
bool ends_with_sentence_close(std::string_view text, std::size_t position);

/// Whether a code point is a letter or digit of any script (Alphabetic, or general category N*).
bool is_unicode_alphanumeric(char32_t code_point);

}  // namespace pagora
