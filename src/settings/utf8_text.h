/// Small UTF-8 helpers for text that arrives from files and servers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pagora {

bool is_valid_utf8(std::string_view bytes);
/// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
/// The first `count` characters (Unicode scalar values) of valid UTF-8 text; never splits one.
std::string first_characters(std::string_view text, std::size_t count);
/// The text without Unicode White_Space at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace pagora
