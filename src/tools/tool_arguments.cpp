/*
 * Reads tool arguments leniently and shapes tool results. The argument readers share one lookup
 * and report a wrong type just like a missing key, as empty text, 0 or nothing, so callers need no
 * type checks of their own. Failure text passes through clean_error_for_model, also when it starts
 * as an exception in database_failure, while scene_by_number and normalise_role map loosely given
 * input onto stored scenes and a fixed set of roles.
 */
#include "tools/tool_arguments.h"

#include <limits>
#include <utility>

#include <fmt/format.h>
#include <re2/re2.h>

#include "text/utf8_text.h"

using pagora::providers::JsonValue;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::tools {
namespace {

// The pointer leads into `arguments` and must not outlive it. A key holding JSON null gives a
// non-null pointer, so callers test the type as well.
const JsonValue* argument(const JsonValue& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

}  // namespace

std::string string_arg(const JsonValue& arguments, std::string_view key) {
    const JsonValue* value = argument(arguments, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// An empty string that was really sent also yields the fallback; optional_string_arg keeps the two
// cases apart.
std::string string_arg_or(const JsonValue& arguments, std::string_view key, std::string_view fallback) {
    std::string text = string_arg(arguments, key);
    return text.empty() ? std::string(fallback) : text;
}

std::optional<std::string> json_string_text(const JsonValue& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<std::string> optional_string_arg(const JsonValue& arguments, std::string_view key) {
    const JsonValue* value = argument(arguments, key);
    return value ? json_string_text(*value) : std::nullopt;
}

std::int64_t integer_arg(const JsonValue& arguments, std::string_view key) {
    const JsonValue* value = argument(arguments, key);
    if (!value) return 0;
    // Unsigned comes first because is_number_integer is true for unsigned values too, and a large
    // one read as signed would wrap: 9223372036854775808 gives 0 here. 3.0 and "3" match neither
    // test and also end as 0.
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return 0;
}

std::optional<bool> bool_arg(const JsonValue& arguments, std::string_view key) {
    const JsonValue* value = argument(arguments, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

ToolResult clean_error_for_model(std::string_view tool_name, std::string_view error) {
    static const RE2 id_note(R"(\s*\(id:\s*[0-9a-f-]+\))");
    static const RE2 uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    std::string_view rest = error;
    // Each prefix is removed once, in this order: "Database error: Invalid project: x" becomes
    // "x", but "Invalid project: Database error: x" keeps "Database error: x".
    if (rest.starts_with("Database error: ")) rest.remove_prefix(16);
    if (rest.starts_with("Invalid project: ")) rest.remove_prefix(17);
    std::string text(rest);
    // Notes go before bare UUIDs: once its UUID was gone, "(id: )" would no longer match id_note.
    RE2::GlobalReplace(&text, id_note, "");
    RE2::GlobalReplace(&text, uuid, "");
    ToolResult result;
    result.tool_name = std::string(tool_name);
    result.message = std::string(trim_unicode_white_space(text));
    return result;
}

ToolResult database_failure(std::string_view tool_name, const std::exception& error) {
    return clean_error_for_model(tool_name, fmt::format("Database error: {}", error.what()));
}

ToolResult tool_success(std::string_view tool_name, std::string message, std::string_view entity_type,
                        std::string entity_id, std::optional<std::string> entity_name) {
    // Filled by position, so the values must follow ToolResult's member order.
    return ToolResult{std::string(tool_name), true,         std::move(message), std::string(entity_type),
                      std::move(entity_id),   std::move(entity_name), std::nullopt};
}

std::variant<workspace::Scene, std::string> scene_by_number(const workspace::Chapter& chapter,
                                                             const std::vector<workspace::Scene>& scenes,
                                                             std::int64_t number) {
    std::vector<const workspace::Scene*> own;
    for (const auto& scene : scenes) {
        if (scene.chapter_id == chapter.id) own.push_back(&scene);
    }
    // Testing for 1 first keeps a negative number from turning huge in the cast. With scenes of
    // chapters A, B, A, A, number 2 in A is the third entry, and 4 fails with "has 3 scenes".
    if (number >= 1 && static_cast<std::uint64_t>(number) <= own.size()) return *own[number - 1];
    return fmt::format("Scene {} not found in '{}' (has {} scenes)", number, chapter.name, own.size());
}

std::string normalise_role(std::string_view role) {
    std::string lowered = to_lower_unicode(role);
    // Prefixes win over the looser words below: "Supporting lead" is supporting. Among those,
    // "main" is tested before "villain", so "main villain" becomes protagonist.
    for (std::string_view canonical : {"protagonist", "antagonist", "foil", "supporting", "minor", "mentioned"}) {
        if (std::string_view(lowered).starts_with(canonical)) return std::string(canonical);
    }
    auto contains = [&](std::string_view part) { return lowered.find(part) != std::string::npos; };
    if (contains("main") || contains("lead") || contains("hero")) return "protagonist";
    if (contains("villain")) return "antagonist";
    return "supporting";
}

}  // namespace pagora::tools
