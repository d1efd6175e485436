/// Test seams of the tool catalogue.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::tools {

/// `dev_tool_catalogue`: the read, write, prose and outline tools, in that order, as JSON Lines.
void register_tool_dev_commands(ipc::Registry& registry);

}  // namespace pagora::tools
