/// Test seams of the tool catalogue.
#pragma once

#include <functional>
#include <string>

#include "tools/write_tool_executor.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::tools {

/// `dev_tool_catalogue`: the read, write, prose and outline tools, in that order, as JSON Lines;
/// `dev_run_tool`: the serialised result of one read or write tool call in a project;
/// `dev_tool_label`: the activity label of a call, as a JSON string.
void register_tool_dev_commands(ipc::Registry& registry);
/// `dev_run_tool` alone; part of the above.
void register_dev_run_tool(ipc::Registry& registry);

/// Runs `search_manuscript` in a project; the chat pipeline, which owns that tool, installs it.
using ManuscriptSearchRunner = std::function<ToolResult(const std::string& project_id, const providers::JsonValue& arguments)>;
void set_manuscript_search_runner(ManuscriptSearchRunner runner);

}  // namespace pagora::tools
