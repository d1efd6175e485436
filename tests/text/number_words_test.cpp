/*
 * Checks that number_word_to_digits turns English number words and ordinals up to one hundred into
 * digits, whatever their letter case, and gives no value for phrases outside its rules.
 */
#include <gtest/gtest.h>

#include "text/number_words.h"

using pagora::text::number_word_to_digits;

namespace pagora {
namespace {

TEST(NumberWords, OneToOneHundredAndTheOrdinals) {
    // A compound is a tens word and then a unit, so "twenty-ten" and "ten-one" give nothing. An
    // ordinal may end a compound, as in "sixty-first", but not begin one.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"one", "1"},          {"Twelve", "12"},      {"TWENTY", "20"},     {"twenty-one", "21"},
        {"Forty Two", "42"},   {"FIFTY-ONE", "51"},   {"ninety-nine", "99"}, {"one hundred", "100"},
        {"a hundred", "100"},  {"hundred", "100"},    {"first", "1"},        {"Twentieth", "20"},
        {"thirtieth", "30"},   {"sixty-first", "61"}, {"zero", std::nullopt}, {"twenty-ten", std::nullopt},
        {"ten-one", std::nullopt}, {"two hundred", std::nullopt}, {"one two three", std::nullopt}, {"", std::nullopt},
        {"twentieth-one", std::nullopt},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(number_word_to_digits(text), expected) << text;
}

}  // namespace
}  // namespace pagora
