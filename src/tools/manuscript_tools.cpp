#include "tools/manuscript_tools.h"

#include "tools/outline_preview.h"

namespace pagora::tools {

std::optional<ToolResult> run_manuscript_tool(SQLite::Database& connection, std::string_view name,
                                              const JsonValue& arguments, const ToolContext& context) {
    if (name == "write_scene") return write_scene(connection, arguments, context);
    if (name == "replace_scene_content") return replace_scene_content(connection, arguments, context);
    if (name == "insert_into_scene") return insert_into_scene(connection, arguments, context);
    if (name == "create_chapter") return create_chapter(connection, arguments, context.book_id);
    if (name == "delete_scene") return delete_scene(connection, arguments, context.book_id);
    if (name == "reorder_scene") return reorder_scene(connection, arguments, context.book_id);
    if (name == "manage_outline") return preview_outline_operations(connection, arguments, context.book_id);
    return std::nullopt;
}

}  // namespace pagora::tools
