/*
 * Finds the tool's row by name and hands the call straight to its body; a row that has no body
 * answers nothing, as a read row does.
 */
#include "tools/manuscript_tools.h"

#include "tools/tool_tables.h"

using pagora::providers::JsonValue;

namespace pagora::tools {

std::optional<ToolResult> run_manuscript_tool(SQLite::Database& connection, std::string_view name,
                                              const JsonValue& arguments, const ToolContext& context) {
    const ToolRow* tool = find_tool_row(name);
    if (!tool || tool->use.kind == ToolKind::read || !tool->use.body) return std::nullopt;
    return tool->use.body(connection, arguments, context);
}

}  // namespace pagora::tools
