/*
 * Turns a short English number phrase into decimal digits. The text is lowered and cut into words,
 * "hundred" is settled first, and the rest is looked up in two tables whose positions give the
 * values. Cardinal and ordinal forms yield the same digits, and a phrase outside 1 to 100 or of an
 * unknown shape gives std::nullopt.
 */
#include "text/number_words.h"

#include <array>
#include <utility>
#include <vector>

#include "text/utf8_text.h"

namespace pagora::text {

namespace {

using Names = std::pair<std::string_view, std::string_view>;  // cardinal, ordinal

// The order is the data: an entry's value is its index plus 1, so "one" sits at 0 and "nineteen"
// at 18.
constexpr std::array<Names, 19> below_twenty{{
    {"one", "first"},           {"two", "second"},          {"three", "third"},       {"four", "fourth"},
    {"five", "fifth"},          {"six", "sixth"},           {"seven", "seventh"},     {"eight", "eighth"},
    {"nine", "ninth"},          {"ten", "tenth"},           {"eleven", "eleventh"},   {"twelve", "twelfth"},
    {"thirteen", "thirteenth"}, {"fourteen", "fourteenth"}, {"fifteen", "fifteenth"}, {"sixteen", "sixteenth"},
    {"seventeen", "seventeenth"}, {"eighteen", "eighteenth"}, {"nineteen", "nineteenth"},
}};

// An entry's value is 20 plus ten times its index, so "forty" at index 2 is 40.
constexpr std::array<Names, 8> tens{{
    {"twenty", "twentieth"}, {"thirty", "thirtieth"}, {"forty", "fortieth"},   {"fifty", "fiftieth"},
    {"sixty", "sixtieth"},   {"seventy", "seventieth"}, {"eighty", "eightieth"}, {"ninety", "ninetieth"},
}};

/// The value of one word, and whether it was the ordinal form.
template <std::size_t N>
std::optional<std::pair<int, bool>> find_word(const std::array<Names, N>& names, std::string_view word) {
    for (std::size_t index = 0; index < N; ++index) {
        if (word == names[index].first) return std::pair{static_cast<int>(index), false};
        if (word == names[index].second) return std::pair{static_cast<int>(index), true};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> number_word_to_digits(std::string_view text) {
    std::string lowered = to_lower_unicode(text);
    std::vector<std::string_view> words;
    std::string_view rest = lowered;
    while (!rest.empty()) {
        std::size_t cut = rest.find_first_of(" -\t");
        std::string_view word = rest.substr(0, cut);
        // Empty words come from neighbouring separators and are dropped, so "twenty - one" reads
        // like "twenty-one".
        if (!word.empty()) words.push_back(word);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    if (words.empty() || words.size() > 2) return std::nullopt;
    // Neither table holds the hundred, so it must be settled before the lookups. "two hundred" is
    // refused.
    if (words.back() == "hundred" || words.back() == "hundredth") {
        if (words.size() == 1 || words.front() == "one" || words.front() == "a") return "100";
        return std::nullopt;
    }
    if (words.size() == 1) {
        if (auto small = find_word(below_twenty, words[0])) return std::to_string(small->first + 1);
        if (auto ten = find_word(tens, words[0])) return std::to_string(20 + 10 * ten->first);
        return std::nullopt;
    }
    auto ten = find_word(tens, words[0]);
    auto unit = find_word(below_twenty, words[1]);
    // The tens word must be a cardinal and the second word a unit from 1 to 9, which refuses
    // "twentieth one" and "twenty ten".
    if (!ten || ten->second || !unit || unit->first >= 9) return std::nullopt;
    // "Forty-Second" finds index 2 and index 1: 20 + 20 + 1 + 1 = 42.
    return std::to_string(20 + 10 * ten->first + unit->first + 1);
}

}  // namespace pagora::text
