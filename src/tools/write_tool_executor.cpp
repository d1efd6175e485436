/*
 * Takes a tool call from name to result. The row found by name supplies the data for each step:
 * the required arguments are checked first, then the book lock, and only then does the tool's body
 * run. The first step that refuses ends the call with an error result.
 */
#include "tools/write_tool_executor.h"
#include "base/best_effort.h"

#include <string_view>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "tools/tool_arguments.h"
#include "tools/tool_tables.h"
#include "workspace/book_lock.h"

using pagora::base::best_effort_or;
using pagora::providers::JsonValue;
using pagora::providers::ProviderToolCall;

namespace pagora::tools {
namespace {

json::Json optional_text(const std::optional<std::string>& text) {
    return text ? json::Json(*text) : json::Json(nullptr);
}

/// The message of the first missing required argument, or empty text when all are given.
std::string_view missing_argument(const RequiredArguments& required, const JsonValue& arguments) {
    // Whichever argument is missing, the answer is the row's single message, so that message has
    // to name them all. `update_world_entry` with a name but empty content answers "Missing
    // required fields: name, content".
    for (std::string_view key : required.texts) {
        if (string_arg(arguments, key).empty()) return required.message;
    }
    for (std::string_view key : required.integers) {
        // Zero and negative numbers count as missing.
        if (integer_arg(arguments, key) < 1) return required.message;
    }
    for (std::string_view key : required.lists) {
        if (!arguments.is_object()) return required.message;
        auto found = arguments.find(key);
        // An empty list passes; only an absent member or one of another type is refused.
        if (found == arguments.end() || !found->is_array()) return required.message;
    }
    return {};
}

/// The lock message when the call would change a book whose status locks it; a book that cannot be
/// read is left to the tool's own checks.
std::optional<std::string> locked_book(SQLite::Database& connection, const ToolRow& tool, const JsonValue& arguments,
                                       const ToolContext& context) {
    // A row without a `changes` function touches no chapters or scenes, so there is no book to
    // check.
    if (!tool.use.changes) return std::nullopt;
    return best_effort_or("find the books the call changes", std::optional<std::string>(),
                          [&]() -> std::optional<std::string> {
                              for (const std::string& book_id : tool.use.changes(connection, arguments, context)) {
                                  // The first locked book decides, and the books after it are not
                                  // looked at.
                                  if (auto refusal = workspace::book_lock_refusal(connection, book_id)) return refusal;
                              }
                              return std::nullopt;
                          });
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
    // Tests whether data is present, not what it holds: an empty object stays an empty object and
    // does not become null.
    out["data"] = result.data ? *result.data : json::Json(nullptr);
    return out;
}

ToolResult execute_write_tool(SQLite::Database& connection, const ProviderToolCall& call,
                              const ToolContext& context) {
    const ToolRow* tool = find_tool_row(call.name);
    // A read tool gets the same answer as an unknown name, since its calls belong to the read
    // executor; prose tools pass.
    if (!tool || tool->use.kind == ToolKind::read) {
        return clean_error_for_model(call.name, fmt::format("Unknown tool: {}", call.name));
    }
    // Empty text means that nothing is missing, so a row that lists required arguments must also
    // give a message, or its check has no effect.
    if (std::string_view missing = missing_argument(tool->use.required, call.arguments); !missing.empty()) {
        return clean_error_for_model(tool->name, missing);
    }
    // Runs after the argument check because `changes` finds the books from those arguments.
    if (auto locked = locked_book(connection, *tool, call.arguments, context)) {
        return clean_error_for_model(tool->name, *locked);
    }
    if (tool->use.body) return tool->use.body(connection, call.arguments, context);
    // Reached by a row whose `body` is null, as for a tool the chat turn answers itself.
    return clean_error_for_model(tool->name, fmt::format("The tool {} cannot run in this version of Pagora", tool->name));
}

}  // namespace pagora::tools
