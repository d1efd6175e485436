/*
 * Turns a call's arguments into short texts for the user. The readers look a member up through one
 * helper and check its JSON type before converting it, so a missing or mistyped argument gives a
 * fallback instead of an exception; the label functions build on these readers.
 */
#include "tools/tool_labels.h"

#include <cstdint>

#include <fmt/format.h>

using pagora::providers::JsonValue;

namespace pagora::tools {
namespace {

// The pointer leads into `arguments` and is valid only as long as that value lives unchanged.
const JsonValue* member(const JsonValue& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

}  // namespace

std::string text_or(const JsonValue& arguments, std::string_view key, std::string_view fallback) {
    const JsonValue* value = member(arguments, key);
    return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

bool has_text(const JsonValue& arguments, std::string_view key) {
    const JsonValue* value = member(arguments, key);
    return value && value->is_string();
}

std::optional<std::string> integer_text(const JsonValue& arguments, std::string_view key) {
    const JsonValue* value = member(arguments, key);
    if (!value) return std::nullopt;
    // The unsigned test comes first because `is_number_integer` is true for unsigned values too:
    // 18446744073709551615 read as signed would print as -1.
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
    return std::nullopt;
}

std::size_t list_size(const JsonValue& arguments, std::string_view key) {
    const JsonValue* value = member(arguments, key);
    return value && value->is_array() ? value->size() : 0;
}

std::string named_label(std::string_view verb, std::string_view what, const JsonValue& arguments,
                        std::string_view fallback) {
    return fmt::format("{} {} \"{}\"", verb, what, text_or(arguments, "name", fallback));
}

std::string pair_label(std::string_view verb, const JsonValue& arguments) {
    return fmt::format("{} {} ↔ {}", verb, text_or(arguments, "character_a", "?"), text_or(arguments, "character_b", "?"));
}

std::string scene_label(std::string_view pattern, const JsonValue& arguments) {
    // The pattern is known only at run time, hence `fmt::runtime`; a malformed one throws. With
    // "Scene {} of {}", scene number 3 and no chapter name the result is "Scene 3 of chapter".
    return fmt::format(fmt::runtime(pattern), integer_text(arguments, "scene_number").value_or("0"),
                       text_or(arguments, "chapter_name", "chapter"));
}

}  // namespace pagora::tools
