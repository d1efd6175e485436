/// The routines every tool shares to read its arguments, find scenes and roles, and turn a failure
/// into a result fit to show the model.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "database/records/story_fields.h"
#include "providers/provider_types.h"
#include "tools/write_tool_executor.h"
#include "workspace/manuscript_records.h"

namespace pagora::tools {

/// The text of `key` when `arguments` is an object holding a JSON string there, exactly as sent;
/// otherwise (missing, null, number, list, object, or `arguments` not an object) empty text.
std::string string_arg(const providers::JsonValue& arguments, std::string_view key);

/// `string_arg`, or `fallback` when that is empty.
std::string string_arg_or(const providers::JsonValue& arguments, std::string_view key, std::string_view fallback);

/// The text of a JSON string, or nothing for any other value.
std::optional<std::string> json_string_text(const providers::JsonValue& value);

/// The text of `key` whenever it is a JSON string, the empty one included; nothing otherwise.
std::optional<std::string> optional_string_arg(const providers::JsonValue& arguments, std::string_view key);

/// `key` as a signed 64-bit integer when it is a JSON integer that fits; anything else is 0.
std::int64_t integer_arg(const providers::JsonValue& arguments, std::string_view key);

/// `key` when it is a JSON boolean; anything else is nothing, so the tool keeps its default.
std::optional<bool> bool_arg(const providers::JsonValue& arguments, std::string_view key);

/// A failed result for `tool_name` whose message is `error` without its "Database error: " and
/// "Invalid project: " prefixes, id notes and lower-case UUIDs, trimmed.
ToolResult clean_error_for_model(std::string_view tool_name, std::string_view error);

/// clean_error_for_model of "Database error: " followed by the failure's one-line text.
ToolResult database_failure(std::string_view tool_name, const std::exception& error);

/// The answer of a lookup whose failure counts as finding nothing.
template <class Lookup>
auto lookup_or_nothing(Lookup&& lookup) -> decltype(lookup()) {
    try {
        return lookup();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// A successful result that touched one record.
ToolResult tool_success(std::string_view tool_name, std::string message, std::string_view entity_type,
                        std::string entity_id, std::optional<std::string> entity_name);

/// Scene `number` (from 1, in order) among the scenes of `chapter` in `scenes`, or the failure text
/// "Scene {} not found in '{}' (has {} scenes)".
std::variant<workspace::Scene, std::string> scene_by_number(const workspace::Chapter& chapter,
                                                             const std::vector<workspace::Scene>& scenes,
                                                             std::int64_t number);

/// One of "protagonist", "antagonist", "foil", "supporting", "minor", "mentioned".
std::string normalise_role(std::string_view role);

/// The text member that patch_entity edits under `field`: a text field the record's table marks as
/// patchable; null for any other name.
template <class Record>
std::string Record::*patch_member(const db::FieldTable<Record>& table, std::string_view field) {
    const db::FieldRow<Record>* row = table.find(field);
    return row && row->uses(db::tool_patch) ? row->text_member() : nullptr;
}

}  // namespace pagora::tools
