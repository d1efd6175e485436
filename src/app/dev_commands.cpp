#include "app/dev_commands.h"

#include "ipc/command.h"
#include "tools/tool_dev_commands.h"

namespace pagora {

void register_dev_commands([[maybe_unused]] ipc::Registry& registry) {
    // One line per subsystem that has test seams.
    tools::register_tool_dev_commands(registry);
}

}  // namespace pagora
