#include "tools/write_tool_executor.h"

#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <SQLiteCpp/Statement.h>

#include "database/access.h"
#include "database/sql_utils.h"
#include "tools/chapter_resolution.h"
#include "tools/manuscript_tools.h"
#include "tools/outline_preview.h"
#include "tools/tool_arguments.h"
#include "tools/character_location_item_tools.h"
#include "tools/memory_tool.h"
#include "tools/patch_tool.h"
#include "tools/relationship_event_tools.h"
#include "tools/structure_knowledge_tools.h"
#include "tools/world_entry_tools.h"
#include "workspace/book_lock.h"
#include "workspace/structure_queries.h"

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

/// The books whose chapters or scenes a call would change, found as the tool's body finds them; a book
/// the body will not find is left to the body's own failure.
using ChangedBooks = std::vector<std::string> (*)(SQLite::Database& connection, const JsonValue& arguments,
                                                  const ToolContext& context);

struct WriteTool {
    std::string_view name;
    Required required;
    ToolBody body = nullptr;
    /// Set for every tool that changes a book's chapters or scenes: a locked book refuses the call.
    ChangedBooks changes = nullptr;
};

// --- the books a manuscript tool changes ---------------------------------------------------

std::vector<std::string> present(std::initializer_list<std::optional<std::string>> books) {
    std::vector<std::string> out;
    for (const auto& book : books) {
        if (book) out.push_back(*book);
    }
    return out;
}

std::optional<std::string> book_of_chapter(SQLite::Database& connection, const std::optional<std::string>& chapter_id) {
    if (!chapter_id) return std::nullopt;
    return db::first(connection, "SELECT book_id FROM chapters WHERE id = ?1", db::read_text_column0, *chapter_id);
}

/// The book of the chapter `key` names, resolved in the current book as the scene tools resolve it.
std::optional<std::string> book_of_named_chapter(SQLite::Database& connection, const JsonValue& arguments,
                                                 std::string_view key, const ToolContext& context) {
    std::string name = string_arg(arguments, key);
    if (name.empty()) return std::nullopt;
    auto chapter = resolve_chapter(workspace::list_chapters(connection), name, context.book_id);
    return chapter ? std::optional<std::string>(chapter->book_id) : std::nullopt;
}

std::vector<std::string> current_book(SQLite::Database&, const JsonValue&, const ToolContext& context) {
    return present({context.book_id});
}

std::vector<std::string> book_of_new_chapter(SQLite::Database& connection, const JsonValue& arguments,
                                             const ToolContext& context) {
    return present({new_chapter_book(connection, arguments, context.book_id)});
}

std::vector<std::string> book_of_new_scene(SQLite::Database& connection, const JsonValue& arguments,
                                           const ToolContext& context) {
    return present({book_of_chapter(connection, new_scene_chapter(connection, arguments, context))});
}

std::vector<std::string> book_of_addressed_scene(SQLite::Database& connection, const JsonValue& arguments,
                                                 const ToolContext& context) {
    if (std::string scene_id = string_arg(arguments, "scene_id"); !scene_id.empty()) {
        return present({db::first(connection,
                                  "SELECT c.book_id FROM scenes s JOIN chapters c ON c.id = s.chapter_id WHERE s.id = ?1",
                                  db::read_text_column0, scene_id)});
    }
    return present({book_of_named_chapter(connection, arguments, "chapter_name", context)});
}

std::vector<std::string> book_of_chapter_name(SQLite::Database& connection, const JsonValue& arguments,
                                              const ToolContext& context) {
    return present({book_of_named_chapter(connection, arguments, "chapter_name", context)});
}

std::vector<std::string> books_of_move(SQLite::Database& connection, const JsonValue& arguments,
                                       const ToolContext& context) {
    return present({book_of_named_chapter(connection, arguments, "chapter_name", context),
                    book_of_named_chapter(connection, arguments, "target_chapter_name", context)});
}

std::vector<std::string> book_of_outline(SQLite::Database& connection, const JsonValue& arguments,
                                         const ToolContext& context) {
    return present({outline_book_id(connection, arguments, context.book_id)});
}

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
        {"create_chapter", {{"title"}, {}, "Missing required field: title"}, nullptr, book_of_new_chapter},
        {"create_scene", {}, create_scene, book_of_new_scene},
        {"update_scene_synopsis", {}, update_scene_synopsis, book_of_addressed_scene},
        {"delete_scene", {{"chapter_name"}, {"scene_number"}, "Missing required fields: chapter_name, scene_number"},
         nullptr, book_of_chapter_name},
        {"reorder_scene",
         {{"chapter_name"}, {"scene_number", "target_position"},
          "Missing required fields: chapter_name, scene_number, target_position"},
         nullptr, books_of_move},
        {"link_entities_to_scene", {}, link_entities_to_scene, book_of_chapter_name},
        {"manage_memories", {}, manage_memories},
        {"write_scene", {}, nullptr, current_book},
        {"replace_scene_content", {}, nullptr, current_book},
        {"insert_into_scene",
         {{"chapter_name", "insert_after", "content"}, {"scene_number"},
          "Missing required fields: chapter_name, scene_number, insert_after, content"},
         nullptr, current_book},
        {"manage_outline", {}, nullptr, book_of_outline},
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

/// The lock message when the call would change a book whose status locks it; a book that cannot be
/// read is left to the tool's own checks.
std::optional<std::string> locked_book(SQLite::Database& connection, const WriteTool& tool, const JsonValue& arguments,
                                       const ToolContext& context) {
    if (!tool.changes) return std::nullopt;
    try {
        for (const std::string& book_id : tool.changes(connection, arguments, context)) {
            if (auto refusal = workspace::book_lock_refusal(connection, book_id)) return refusal;
        }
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
    if (auto locked = locked_book(connection, *tool, call.arguments, context)) {
        return clean_error_for_model(tool->name, *locked);
    }
    if (auto result = run_manuscript_tool(connection, tool->name, call.arguments, context)) return *result;
    // The bodies register here as they land.
    if (tool->body) return tool->body(connection, call.arguments, context);
    return clean_error_for_model(tool->name, fmt::format("The tool {} cannot run in this version of Pagora", tool->name));
}

}  // namespace pagora::tools
