/// The write tools of world entries: a new entry with its content, and a new content for one by name.
#pragma once

#include "tools/write_tool_executor.h"

namespace pagora::tools {

ToolResult create_world_entry(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);
ToolResult update_world_entry(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);

}  // namespace pagora::tools
