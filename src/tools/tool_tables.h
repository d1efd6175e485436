/// The tool catalogue as data: one table per family, a row per tool with its description lines and
/// its argument rows, from which the builders make each schema.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace pagora::tools {

/// The type of a property of an element object (an item of a list of objects).
enum class FieldType { string, integer };

/// The type of a tool argument.
enum class ArgumentType { string, integer, boolean, string_list, object_list };

/// Whether a call must give the argument.
enum class Presence { required, optional };

/// A property of the element object of an `object_list` argument.
struct FieldRow {
    std::string_view name;
    FieldType type;
    Presence presence;
    std::initializer_list<std::string_view> allowed;  ///< the "enum" of a string, in its order; empty for none
    std::string_view description;
};

/// One argument, in declared order; the "required" list follows that order.
struct ArgumentRow {
    std::string_view name;
    ArgumentType type;
    Presence presence;
    std::initializer_list<std::string_view> allowed;  ///< the "enum" of a string, in its order; empty for none
    std::string_view description;
    std::initializer_list<FieldRow> fields = {};      ///< the element object of an `object_list`
};

/// One tool. Its description is its lines joined by "\n"; an empty line stands between paragraphs.
struct ToolRow {
    std::string_view name;
    std::initializer_list<std::string_view> description;
    std::initializer_list<ArgumentRow> arguments;
};

// The families, each in its own file and in its own order.
std::span<const ToolRow> read_tool_rows();
std::span<const ToolRow> character_tool_rows();
std::span<const ToolRow> relationship_tool_rows();
std::span<const ToolRow> location_item_tool_rows();
std::span<const ToolRow> structure_tool_rows();
std::span<const ToolRow> timeline_world_tool_rows();
std::span<const ToolRow> memory_tool_rows();
std::span<const ToolRow> prose_tool_rows();
std::span<const ToolRow> outline_tool_rows();

}  // namespace pagora::tools
