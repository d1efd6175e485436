#include "text/number_words.h"

#include <array>
#include <utility>

#include "text/utf8_text.h"

namespace pagora {

std::optional<std::string> number_word_to_digits(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> words{{
        {"one", "first"},       {"two", "second"},        {"three", "third"},         {"four", "fourth"},
        {"five", "fifth"},      {"six", "sixth"},         {"seven", "seventh"},       {"eight", "eighth"},
        {"nine", "ninth"},      {"ten", "tenth"},         {"eleven", "eleventh"},     {"twelve", "twelfth"},
        {"thirteen", "thirteenth"}, {"fourteen", "fourteenth"}, {"fifteen", "fifteenth"}, {"sixteen", "sixteenth"},
        {"seventeen", "seventeenth"}, {"eighteen", "eighteenth"}, {"nineteen", "nineteenth"}, {"twenty", "twentieth"},
    }};
    std::string lowered = to_lower_unicode(text);
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (lowered == words[index].first || lowered == words[index].second) return std::to_string(index + 1);
    }
    return std::nullopt;
}

}  // namespace pagora
