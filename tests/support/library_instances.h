/// Library templates the tests use everywhere, compiled once in library_instances.cpp rather than in
/// every unit: the regular expression classes, and the test framework's printers of JSON values
/// (which walk a value as a container).
#pragma once

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "json/nlohmann_json.h"

extern template class std::basic_regex<char>;
extern template bool std::regex_match(const std::string&, const std::regex&, std::regex_constants::match_flag_type);

extern template class testing::internal::UniversalPrinter<nlohmann::json>;
extern template class testing::internal::UniversalPrinter<nlohmann::ordered_json>;
