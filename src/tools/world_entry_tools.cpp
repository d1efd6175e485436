#include "tools/world_entry_tools.h"

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "database/access.h"
#include "tools/tool_arguments.h"

namespace pagora::tools {
namespace {

namespace text {
constexpr std::string_view created = "Created world entry '{}'";
constexpr std::string_view updated = "Updated world entry '{}'";
constexpr std::string_view not_found = "World entry '{}' not found";
}  // namespace text

}  // namespace

ToolResult create_world_entry(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_world_entry";
    std::string name = string_arg(arguments, "name");
    std::string category = string_arg(arguments, "category");
    WorldEntry entry;
    try {
        // The entry and its content as one unit: an entry never stays without the content it was made for.
        db::Transaction unit(connection);
        entry = insert_world_entry_row(connection, name, category);
        entry.content = string_arg(arguments, "content");
        entry.featured_image.clear();
        update_world_entry_row(connection, entry);
        unit.commit();
    } catch (const std::exception& error) {
        return clean_error_for_model(tool, error.what());
    }
    return tool_success(tool, fmt::format(text::created, name), "world_entry", entry.id, name);
}

ToolResult update_world_entry(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "update_world_entry";
    std::string name = string_arg(arguments, "name");
    std::optional<WorldEntry> stored;
    try {
        stored = select_world_entry_by_name(connection, name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!stored) return clean_error_for_model(tool, fmt::format(text::not_found, name));
    WorldEntry updated = *stored;
    updated.content = string_arg(arguments, "content");
    updated.category = string_arg_or(arguments, "category", stored->category);
    try {
        update_world_entry_row(connection, updated);
    } catch (const std::exception& error) {
        return clean_error_for_model(tool, error.what());
    }
    return tool_success(tool, fmt::format(text::updated, name), "world_entry", stored->id, stored->name);
}

}  // namespace pagora::tools
