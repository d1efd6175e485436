/// The JSON library's header without the bodies of its two literal operators (`_json`,
/// `_json_pointer`), which the program never uses: each is an inline function that makes every unit
/// instantiate and compile the library's whole parser and pointer code, used or not. The operators
/// stay declared and are defined nowhere; the bodies become templates that nothing instantiates.
#pragma once

#include <cstddef>

#define JSON_USE_GLOBAL_UDLS 0
#define _json _json(const char*, std::size_t); template <class = void> inline nlohmann::json unused_json_literal
#define _json_pointer \
    _json_pointer(const char*, std::size_t); \
    template <class = void> inline nlohmann::json::json_pointer unused_json_pointer_literal
#include <nlohmann/json.hpp>
#undef _json
#undef _json_pointer
#undef JSON_USE_GLOBAL_UDLS

#include <string_view>

namespace pagora::json {

/// The library's reader for its key-sorted type, compiled once rather than in every unit that reads:
/// `nlohmann::json::parse(text)`, throwing the library's parse_error for a text that is not JSON.
nlohmann::json parse_sorted(std::string_view text);
/// The same, with a discarded value for a text that is not JSON.
nlohmann::json parse_sorted_or_discarded(std::string_view text);

}  // namespace pagora::json
