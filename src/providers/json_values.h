/// Small readers of generic JSON values that the AI features use on model output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/document.h"
#include "providers/provider_types.h"

namespace pagora::providers {

/// A JSON string holding the text.
JsonValue json_string_value(std::string text);

/// The value as an unsigned 64-bit integer. Throws json::Error: "invalid value: integer `-3`, expected
/// u64" for a negative integer, "invalid type: …, expected u64" for any other kind of value.
std::uint64_t json_value_as_u64(const JsonValue& value);

/// The pending value of an object member, read as a list of texts. Throws json::Error "value is
/// missing" when there is none, the reader's type fault when it is not an array of strings.
std::vector<std::string> next_map_value(const json::Node* pending);

}  // namespace pagora::providers
