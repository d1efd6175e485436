/// The entity patch tool: a targeted edit of one text field of a character, location or item.
#pragma once

#include "tools/write_tool_executor.h"

namespace pagora::tools {

/// Appends, prepends, replaces or removes a passage in one field; writes at most one row, and only
/// when every check has passed.
ToolResult patch_entity(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);

}  // namespace pagora::tools
