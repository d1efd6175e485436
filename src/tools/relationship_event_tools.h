/// The write tools of how characters relate and what happens when: relationships between two named
/// characters with their phases, and events on a timeline.
#pragma once

#include <utility>
#include <variant>

#include "database/records/story_records.h"
#include "tools/write_tool_executor.h"

namespace pagora::tools {

/// The characters named by `character_a` and `character_b` (by name or alias), or the failed result:
/// "Missing character names", "Character '{}' not found" or a database error.
std::variant<std::pair<db::Character, db::Character>, ToolResult> find_character_pair(SQLite::Database& connection,
                                                                              const providers::JsonValue& arguments,
                                                                              std::string_view tool);


}  // namespace pagora::tools
