/// What the labels and proposal sentences of the tool rows are made from: a call's arguments read
/// leniently, with a fallback text wherever one is missing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "providers/provider_types.h"

namespace pagora::tools {

/// The text of `key` whenever it is a JSON string, the empty one included; `fallback` otherwise.
std::string text_or(const providers::JsonValue& arguments, std::string_view key, std::string_view fallback);

/// Whether `key` holds a JSON string.
bool has_text(const providers::JsonValue& arguments, std::string_view key);

/// The decimal form of an integer member, or nothing when it is not a JSON integer.
std::optional<std::string> integer_text(const providers::JsonValue& arguments, std::string_view key);

/// The number of elements of a list member; 0 when it is not a list.
std::size_t list_size(const providers::JsonValue& arguments, std::string_view key);

/// "{verb} {what} \"{name}\"", with `fallback` for a missing name.
std::string named_label(std::string_view verb, std::string_view what, const providers::JsonValue& arguments,
                        std::string_view fallback);

/// "{verb} {character_a} ↔ {character_b}", "?" for either when missing.
std::string pair_label(std::string_view verb, const providers::JsonValue& arguments);

/// `pattern` filled with the scene number ("0" when not an integer) and the chapter name ("chapter").
std::string scene_label(std::string_view pattern, const providers::JsonValue& arguments);

}  // namespace pagora::tools
