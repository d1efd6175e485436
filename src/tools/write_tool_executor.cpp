#include "tools/write_tool_executor.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace pagora::tools {
namespace {

json::Json optional_text(const std::optional<std::string>& text) {
    return text ? json::Json(*text) : json::Json(nullptr);
}

ToolResult failure(const std::string& tool_name, std::string message) {
    ToolResult result;
    result.tool_name = tool_name;
    result.message = std::move(message);
    return result;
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
    out["data"] = result.data ? json::Json::parse(result.data->dump()) : json::Json(nullptr);
    return out;
}

ToolResult execute_write_tool([[maybe_unused]] SQLite::Database& connection, const ProviderToolCall& call,
                              [[maybe_unused]] const ToolContext& context) {
    // The tool bodies register here as they land; until then every name is unknown.
    return failure(call.name, fmt::format("Unknown tool: {}", call.name));
}

}  // namespace pagora::tools
