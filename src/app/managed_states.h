/// The managed states that start-up registers: process-wide, each behind its own mutex.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brainstorm/brainstorm_turn.h"
#include "chat_turn/chat_generation_state.h"
#include "export/preview.h"
#include "importer/extraction_run.h"
#include "ipc/states.h"

namespace pagora::app {

using importer::ExtractionState;

/// Project files named on the command line, taken over once by get_opened_files.
struct OpenedFiles {
    std::mutex mutex;
    std::vector<std::string> paths;
};

using exporting::PreviewState;

/// One native menu item that the shell can switch; `set_enabled` answers the shell's error text.
struct MenuItemSwitch {
    std::string id;
    std::function<std::optional<std::string>(bool enabled)> set_enabled;
};

/// The six project items of the native menu, in their fixed order.
struct ProjectMenuItems {
    std::mutex mutex;
    std::vector<MenuItemSwitch> items;
};

/// The ids of the project items, in the order they are switched.
inline const std::vector<std::string>& project_menu_item_ids() {
    static const std::vector<std::string> ids{"file-save", "file-save-as", "file-export-backup",
                                              "file-create-snapshot", "file-version-history", "export-dialog"};
    return ids;
}

/// Registers the five states of start-up, empty, in their fixed order.
void register_managed_states(ipc::StateRegistry& states);
/// Registers project menu items that only remember their flag, for runs without a window.
void register_headless_menu(ipc::StateRegistry& states);

}  // namespace pagora::app
