/// How create_scene finds its chapter, for the lock check before the call runs; the scene link,
/// knowledge and relationship tools that the structure tools' table lists.
#pragma once

#include <optional>
#include <string>

#include "tools/write_tool_executor.h"

namespace pagora::tools {

/// The chapter create_scene adds to: `chapter_id`, else the chapter named `chapter_name`, else the
/// current one; nothing when none is given.
std::optional<std::string> new_scene_chapter(SQLite::Database& connection, const providers::JsonValue& arguments,
                                             const ToolContext& context);

ToolResult link_entities_to_scene(SQLite::Database& connection, const providers::JsonValue& arguments,
                                  const ToolContext& context);
ToolResult add_knowledge_entry(SQLite::Database& connection, const providers::JsonValue& arguments,
                               const ToolContext& context);
ToolResult delete_relationship(SQLite::Database& connection, const providers::JsonValue& arguments,
                               const ToolContext& context);

}  // namespace pagora::tools
