/// The write tools of the story bible's people, places and objects: creates that fill in an empty
/// record or refuse one with content, and updates by name.
#pragma once

#include "tools/write_tool_executor.h"

namespace pagora::tools {

ToolResult create_character(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);
ToolResult update_character(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);
ToolResult create_location(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);
ToolResult update_location(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);
ToolResult create_item(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);
ToolResult update_item(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);

}  // namespace pagora::tools
