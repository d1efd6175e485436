/// Number words in references to books, chapters and scenes, and in manuscript headings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagora::text {

/// "1".."100" for the English number words one … one hundred and first … hundredth, in any letter
/// case; compounds are written with a hyphen or spaces ("twenty-one", "Forty Second").
std::optional<std::string> number_word_to_digits(std::string_view text);

}  // namespace pagora::text
