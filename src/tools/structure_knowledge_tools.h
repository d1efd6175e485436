/// Small structural write tools: a new book or scene, a scene's synopsis and its linked story records,
/// a knowledge entry, and removing one relationship.
#pragma once

#include <optional>
#include <string>

#include "tools/write_tool_executor.h"

namespace pagora::tools {

ToolResult create_book(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);
/// The chapter create_scene adds to: `chapter_id`, else the chapter named `chapter_name`, else the
/// current one; nothing when none is given.
std::optional<std::string> new_scene_chapter(SQLite::Database& connection, const JsonValue& arguments,
                                             const ToolContext& context);
/// Adds an empty scene to the chapter named by `chapter_id`, else `chapter_name`, else the current one.
ToolResult create_scene(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);
ToolResult update_scene_synopsis(SQLite::Database& connection, const JsonValue& arguments,
                                 const ToolContext& context);
ToolResult link_entities_to_scene(SQLite::Database& connection, const JsonValue& arguments,
                                  const ToolContext& context);
ToolResult add_knowledge_entry(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);
ToolResult delete_relationship(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);

}  // namespace pagora::tools
