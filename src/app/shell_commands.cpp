/*
 * Offers the shell's commands to the pages and holds the two functions that do the work on the
 * shared states. Each function takes its state's own mutex, so callers must not hold it already.
 */
#include "app/shell_commands.h"

#include "app/managed_states.h"
#include "base/app_error.h"
#include "ipc/command.h"

using pagora::base::app_version;

namespace pagora::app {

std::vector<std::string> take_opened_files(OpenedFiles& opened) {
    std::lock_guard lock(opened.mutex);
    // Taken under the lock, so a path being added at the same time lands either in this answer or
    // in the next one.
    std::vector<std::string> out = std::move(opened.paths);
    opened.paths.clear();
    return out;
}

void set_project_menu_enabled(ProjectMenuItems& menu, bool enabled) {
    std::lock_guard lock(menu.mutex);
    for (const MenuItemSwitch& item : menu.items) {
        // Items before the refused one keep their new setting. The mutex is held during the call,
        // so a switch must not lock the menu again.
        if (auto failure = item.set_enabled(enabled)) throw AppError::invalid(*failure);
    }
}

void register_shell_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("set_project_menu_enabled", RunMode::within_call, {"enabled"},
                              [](bool enabled, ProjectMenuItems& menu) { set_project_menu_enabled(menu, enabled); }));
    registry.add(ipc::command("get_app_version", RunMode::within_call, {},
                              [] { return std::string(app_version); }));
    registry.add(ipc::command("get_opened_files", RunMode::within_call, {},
                              [](OpenedFiles& opened) { return take_opened_files(opened); }));
}

}  // namespace pagora::app
