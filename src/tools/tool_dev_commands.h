/// Test seams of the tool catalogue.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::tools {

/// `dev_tool_catalogue`: the read, write, prose and outline tools, in that order, as JSON Lines;
/// `dev_run_tool`: the serialised result of one read or write tool call in a project;
/// `dev_tool_label`: the activity label of a call, as a JSON string.
void register_tool_dev_commands(ipc::Registry& registry);

}  // namespace pagora::tools
