#include "tools/write_tool_executor.h"

#include <array>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <SQLiteCpp/Statement.h>

#include "tools/manuscript_tools.h"
#include "tools/tool_arguments.h"
#include "tools/character_location_item_tools.h"
#include "tools/memory_tool.h"
#include "tools/patch_tool.h"
#include "tools/relationship_event_tools.h"
#include "tools/structure_knowledge_tools.h"
#include "tools/world_entry_tools.h"
#include "workspace/book_lock.h"

namespace pagora::tools {
namespace {

json::Json optional_text(const std::optional<std::string>& text) {
    return text ? json::Json(*text) : json::Json(nullptr);
}

/// Keys that must be non-empty text, keys that must be integers of at least 1, and the message when
/// one of them is missing.
struct Required {
    std::vector<std::string_view> texts;
    std::vector<std::string_view> integers;
    std::string_view message;
};

struct WriteTool {
    std::string_view name;
    Required required;
    ToolBody body = nullptr;
};

constexpr std::string_view kMissingName = "Missing required field: name";
constexpr std::string_view kMissingCharacters = "Missing character names";

const std::array<WriteTool, 28>& write_tools() {
    static const std::array<WriteTool, 28> tools{{
        {"create_character", {{"name"}, {}, kMissingName}, create_character},
        {"update_character", {{"name"}, {}, kMissingName}, update_character},
        {"create_location", {{"name"}, {}, kMissingName}, create_location},
        {"update_location", {{"name"}, {}, kMissingName}, update_location},
        {"create_item", {{"name"}, {}, kMissingName}, create_item},
        {"update_item", {{"name"}, {}, kMissingName}, update_item},
        {"patch_entity", {}, patch_entity},
        {"create_world_entry",
         {{"name", "category", "content"}, {}, "Missing required fields: name, category, content"},
         create_world_entry},
        {"update_world_entry", {{"name", "content"}, {}, "Missing required fields: name, content"},
         update_world_entry},
        {"create_relationship", {{"character_a", "character_b"}, {}, kMissingCharacters}, create_relationship},
        {"update_relationship", {{"character_a", "character_b"}, {}, kMissingCharacters}, update_relationship},
        {"add_relationship_phase", {{"character_a", "character_b"}, {}, kMissingCharacters}, add_relationship_phase},
        {"delete_relationship", {}, delete_relationship},
        {"create_timeline_event",
         {{"timeline_name", "name"}, {}, "Missing required fields: timeline_name, name"},
         create_timeline_event},
        {"update_timeline_event", {{"name"}, {}, kMissingName}, update_timeline_event},
        {"add_knowledge_entry", {}, add_knowledge_entry},
        {"create_book", {}, create_book},
        {"create_chapter", {{"title"}, {}, "Missing required field: title"}},
        {"create_scene", {}, create_scene},
        {"update_scene_synopsis", {}, update_scene_synopsis},
        {"delete_scene", {{"chapter_name"}, {"scene_number"}, "Missing required fields: chapter_name, scene_number"}},
        {"reorder_scene",
         {{"chapter_name"}, {"scene_number", "target_position"},
          "Missing required fields: chapter_name, scene_number, target_position"}},
        {"link_entities_to_scene", {}, link_entities_to_scene},
        {"manage_memories", {}, manage_memories},
        {"write_scene", {}},
        {"replace_scene_content", {}},
        {"insert_into_scene",
         {{"chapter_name", "insert_after", "content"}, {"scene_number"},
          "Missing required fields: chapter_name, scene_number, insert_after, content"}},
        {"manage_outline", {}},
    }};
    return tools;
}

const WriteTool* find_write_tool(std::string_view name) {
    for (const auto& tool : write_tools()) {
        if (tool.name == name) return &tool;
    }
    return nullptr;
}

/// The message of the first missing required argument, or empty text when all are given.
std::string_view missing_argument(const WriteTool& tool, const JsonValue& arguments) {
    if (tool.name == "manage_memories") {
        bool listed = arguments.is_object() && arguments.find("actions") != arguments.end() &&
                      arguments.find("actions")->is_array();
        return listed ? std::string_view() : "Missing required field: actions";
    }
    for (std::string_view key : tool.required.texts) {
        if (string_arg(arguments, key).empty()) return tool.required.message;
    }
    for (std::string_view key : tool.required.integers) {
        if (integer_arg(arguments, key) < 1) return tool.required.message;
    }
    return {};
}

/// The lock message when the prose tool would write into a finished current book; a book that cannot
/// be read is left to the tool's own checks.
std::optional<std::string> locked_book(SQLite::Database& connection, std::string_view tool,
                                       const std::optional<std::string>& book_id) {
    if (tool != "write_scene" && tool != "replace_scene_content" && tool != "insert_into_scene") return std::nullopt;
    if (!book_id) return std::nullopt;
    try {
        SQLite::Statement query(connection, "SELECT status FROM books WHERE id = ?1");
        query.bind(1, *book_id);
        if (!query.executeStep()) return std::nullopt;
        std::string status = query.getColumn(0).getString();
        if (workspace::is_locking_status(status)) return workspace::lock_message(status);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

json::Json serialize_tool_result(const ToolResult& result) {
    json::Json out = json::Json::object();
    out["tool_name"] = result.tool_name;
    out["success"] = result.success;
    out["message"] = result.message;
    out["entity_type"] = optional_text(result.entity_type);
    out["entity_id"] = optional_text(result.entity_id);
    out["entity_name"] = optional_text(result.entity_name);
    out["data"] = result.data ? *result.data : json::Json(nullptr);
    return out;
}

ToolResult execute_write_tool(SQLite::Database& connection, const ProviderToolCall& call,
                              const ToolContext& context) {
    const WriteTool* tool = find_write_tool(call.name);
    if (!tool) return clean_error_for_model(call.name, fmt::format("Unknown tool: {}", call.name));
    if (std::string_view missing = missing_argument(*tool, call.arguments); !missing.empty()) {
        return clean_error_for_model(tool->name, missing);
    }
    if (auto locked = locked_book(connection, tool->name, context.book_id)) {
        return clean_error_for_model(tool->name, *locked);
    }
    if (auto result = run_manuscript_tool(connection, tool->name, call.arguments, context)) return *result;
    // The bodies register here as they land.
    if (tool->body) return tool->body(connection, call.arguments, context);
    return clean_error_for_model(tool->name, fmt::format("The tool {} cannot run in this version of Pagora", tool->name));
}

}  // namespace pagora::tools
