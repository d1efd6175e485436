/*
 * Wraps the JSON library's parse twice, with exceptions left on and switched off.
 */
#include "json/nlohmann_json.h"

namespace pagora::json {

nlohmann::json parse_sorted(std::string_view text) { return nlohmann::json::parse(text); }

nlohmann::json parse_sorted_or_discarded(std::string_view text) { return nlohmann::json::parse(text, nullptr, false); }

}  // namespace pagora::json
