/*
 * Defines the template instantiations that the header declares extern; dropping one can leave its
 * users with unresolved symbols.
 */
#include "support/library_instances.h"

template class std::basic_regex<char>;
template bool std::regex_match(const std::string&, const std::regex&, std::regex_constants::match_flag_type);

template class testing::internal::UniversalPrinter<nlohmann::json>;
template class testing::internal::UniversalPrinter<nlohmann::ordered_json>;
