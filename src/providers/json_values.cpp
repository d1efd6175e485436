/*
 * Reads single values out of generic JSON and words the errors when the type or range is wrong.
 * json_value_as_u64 leans on found_text to name what was there instead of a number it can use.
 */
#include "providers/json_values.h"

#include <fmt/format.h>

#include "json/record.h"

namespace pagora::providers {

namespace {

std::string found_text(const JsonValue& value) {
    switch (value.type()) {
    case JsonValue::value_t::null: return "null";
    case JsonValue::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case JsonValue::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case JsonValue::value_t::number_float: return fmt::format("floating point `{}`", json::format_double(value.get<double>()));
    // Dumping the string as JSON adds the quotes and escapes, so the text abc is reported as
    // string "abc".
    case JsonValue::value_t::string: return json::dump(json::Json(value.get<std::string>())).insert(0, "string ");
    case JsonValue::value_t::array: return "sequence";
    case JsonValue::value_t::object: return "map";
    // Unsigned numbers land here too, but json_value_as_u64 returns those before it asks for a
    // description.
    default: return "value";
    }
}

}  // namespace

JsonValue json_string_value(std::string text) { return JsonValue(std::move(text)); }

std::uint64_t json_value_as_u64(const JsonValue& value) {
    // Must come first: is_number_integer is also true for unsigned values, and one above 2^63 - 1
    // would turn negative when read as a signed integer.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        if (value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
        throw json::Error(fmt::format("invalid value: integer `{}`, expected u64", value.get<std::int64_t>()));
    }
    // Floats end here even when whole: 2.0 is refused, not converted to 2.
    throw json::Error(fmt::format("invalid type: {}, expected u64", found_text(value)));
}

std::vector<std::string> next_map_value(const json::Node* pending) {
    if (!pending) throw json::Error("value is missing");
    return json::from_node<std::vector<std::string>>(*pending);
}

}  // namespace pagora::providers
