#include "app/dev_commands.h"

#include "ipc/command.h"

namespace pagora {

void register_dev_commands([[maybe_unused]] ipc::Registry& registry) {
    // One line per subsystem that has test seams.
}

}  // namespace pagora
