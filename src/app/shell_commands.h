/// The shell's own commands: the version, the command-line files and the project menu switch.
#pragma once

#include <string>
#include <vector>

#include "app/managed_states.h"
#include "base/app_version.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::app {

/// Moves every path out of the state, in order; later calls answer an empty list.
std::vector<std::string> take_opened_files(OpenedFiles& opened);
/// Sets all six project items to `enabled`; the first item the shell refuses ends with Invalid.
void set_project_menu_enabled(ProjectMenuItems& menu, bool enabled);

void register_shell_commands(ipc::Registry& registry);

}  // namespace pagora::app
