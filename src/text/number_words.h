/// Number words in references to books, chapters and scenes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagora {

/// "1".."20" for the English number words one … twenty and first … twentieth (any letter case).
std::optional<std::string> number_word_to_digits(std::string_view text);

}  // namespace pagora
