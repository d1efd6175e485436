#include "app/command_table.h"

#include "app/shell_commands.h"
#include "ipc/command.h"

namespace pagora {

void register_all_commands(ipc::Registry& registry) {
    register_shell_commands(registry);
}

}  // namespace pagora
