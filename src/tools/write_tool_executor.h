/// The one entry that runs a write tool of the assistant, and the result every tool answers with.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "json/record_fwd.h"
#include "providers/provider_types.h"

namespace pagora::tools {

struct ToolResult {
    std::string tool_name;
    bool success = false;
    std::string message;
    std::optional<std::string> entity_type;
    std::optional<std::string> entity_id;
    std::optional<std::string> entity_name;
    /// Keys kept in the order the tool wrote them.
    std::optional<json::Json> data;
};

/// Where a tool call was made: the author's book and chapter, and the project's working directory.
struct ToolContext {
    std::optional<std::string> book_id;
    std::optional<std::string> chapter_id;
    std::optional<std::filesystem::path> working_dir;
};

/// The body of one write tool: the connection, the call's arguments and where the call was made.
using ToolBody = ToolResult (*)(SQLite::Database& connection, const providers::JsonValue& arguments, const ToolContext& context);

/// {"tool_name", "success", "message", "entity_type", "entity_id", "entity_name", "data"}, every key
/// present, absent fields null, data copied unchanged.
json::Json serialize_tool_result(const ToolResult& result);

/// Runs the write tool the call names (exact, case-sensitive) after checking its required arguments,
/// before anything is read. Every tool that changes a book's chapters or scenes (and `manage_outline`)
/// refuses, before anything is written, a book whose status is "final" or "published" ("Book is locked
/// (status: …). Change the status to edit."); the prose tools judge the current book so. Never throws: every failure, an unknown name included ("Unknown tool: {}"),
/// is a result with success false.
ToolResult execute_write_tool(SQLite::Database& connection, const providers::ProviderToolCall& call, const ToolContext& context);

}  // namespace pagora::tools
