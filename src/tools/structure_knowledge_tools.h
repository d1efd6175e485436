/// How create_scene finds its chapter, for the lock check before the call runs.
#pragma once

#include <optional>
#include <string>

#include "tools/write_tool_executor.h"

namespace pagora::tools {

/// The chapter create_scene adds to: `chapter_id`, else the chapter named `chapter_name`, else the
/// current one; nothing when none is given.
std::optional<std::string> new_scene_chapter(SQLite::Database& connection, const providers::JsonValue& arguments,
                                             const ToolContext& context);

}  // namespace pagora::tools
