/// Unicode text helpers of the story bible: full lower-casing and white-space trimming.
#pragma once

#include <string>
#include <string_view>

namespace pagora {

/// Full Unicode lower-casing (root locale) of UTF-8 text.
std::string to_lower_unicode(std::string_view text);

/// The text without leading and trailing Unicode White_Space characters.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace pagora
