/// `read_entity`: one character, location or item as compact Markdown for the model.
#pragma once

#include <SQLiteCpp/Database.h>

#include "providers/provider_types.h"
#include "tools/write_tool_executor.h"

namespace pagora::tools {

/// The profile of the entity `arguments` names ("name", "entity_type", optional "fields"); a missing
/// entity is a success whose message tells the model not to mention the lookup.
ToolResult read_entity(SQLite::Database& connection, const JsonValue& arguments);

}  // namespace pagora::tools
