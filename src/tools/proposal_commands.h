/// Running the tool proposals the author accepted: one at a time, or a batch in dependency order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "json/record_fwd.h"
#include "tools/write_tool_executor.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::tools {

/// Lower runs first: entities, their updates, relationships, events, knowledge, books, chapters,
/// scenes, scene details, prose; every other name (the empty one included) last.
int tool_priority(std::string_view tool_name);

using WriteToolRunner =
    std::function<ToolResult(SQLite::Database&, const providers::ProviderToolCall&, const ToolContext&)>;

/// A call of `name` with `arguments` under a new id.
providers::ProviderToolCall tool_call(std::string name, const json::Json& arguments);

/// Runs one call in a savepoint of its own: a failed result leaves the project as it was (in a batch,
/// the scene files it staged are dropped too).
ToolResult run_isolated(SQLite::Database& connection, const providers::ProviderToolCall& call,
                        const ToolContext& context, const WriteToolRunner& run);

/// Runs the proposals ({"tool_name", "arguments"}) by priority, a stable order within one priority,
/// each in a savepoint of its own that a failed result rolls back, all in one transaction: a failure
/// or a crash part-way leaves none of them. Scene files go into place after the rows are prepared.
/// Answers the serialised results in the order of `proposals`.
json::Json execute_batch(SQLite::Database& connection, const json::Json& proposals, const ToolContext& context,
                         const WriteToolRunner& run = execute_write_tool);

/// The context of a call made in the project: the book, the chapter of `scene_id` (none when there is
/// no such scene) and the project's working directory (none when it cannot be found).
ToolContext tool_context_for(SQLite::Database& connection, const std::string& project_id,
                             const std::optional<std::string>& book_id, const std::optional<std::string>& scene_id);

/// `execute_tool_call` and `execute_batch`.
void register_proposal_commands(ipc::Registry& registry);

}  // namespace pagora::tools
