/// The dev_ commands: test seams that reach functions no command of their own reaches yet.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::app {

/// Registers every subsystem's dev_ commands; called only in builds with PAGORA_TEST_COMMANDS.
void register_dev_commands(ipc::Registry& registry);

}  // namespace pagora::app
