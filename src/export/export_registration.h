/// The export subsystem's commands.
#pragma once

#include "ipc/command.h"

namespace pagora::exporting {

void register_export_commands(ipc::Registry& registry);

}  // namespace pagora::exporting
