/*
 * Asks the tool's table row for its activity label and falls back to a generic text when row or
 * label function is absent.
 */
#include "tools/tool_activity.h"

#include <fmt/format.h>

#include "tools/tool_tables.h"

using pagora::providers::JsonValue;

namespace pagora::tools {

std::string describe_tool_activity(std::string_view tool_name, const JsonValue& arguments) {
    const ToolRow* tool = find_tool_row(tool_name);
    if (tool && tool->use.activity) return tool->use.activity(arguments);
    return fmt::format("Using tool: {}", tool_name);
}

}  // namespace pagora::tools
