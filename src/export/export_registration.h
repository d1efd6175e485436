/// The export subsystem's commands.
#pragma once

#include "ipc/command.h"

namespace pagora::exporting {

void register_export_commands(ipc::Registry& registry);
/// `dev_typst_markup`: the markup of a book, for the benchmark and outside checks.
void register_export_dev_commands(ipc::Registry& registry);

}  // namespace pagora::exporting
