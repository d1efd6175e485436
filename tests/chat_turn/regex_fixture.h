/// The regular expression templates the tests use, compiled once in regex_fixture.cpp rather than in
/// every unit that matches a pattern.
#pragma once

#include <regex>
#include <string>

extern template class std::basic_regex<char>;
extern template bool std::regex_match(const std::string&, const std::regex&, std::regex_constants::match_flag_type);
