/*
 * Provides the definitions that the header's extern template declarations link against.
 */
#include "chat_turn/regex_fixture.h"

template class std::basic_regex<char>;
template bool std::regex_match(const std::string&, const std::regex&, std::regex_constants::match_flag_type);
