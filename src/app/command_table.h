/// The whole command table: every subsystem's registration, in one list.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::app {

/// Registers the commands of every subsystem.
void register_all_commands(ipc::Registry& registry);

}  // namespace pagora::app
