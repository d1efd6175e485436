/// The native menu bar as data (File, Edit, Window, Help) and the answer to a click on one of its items.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pagora::ipc {
class EventBus;
}

namespace pagora::app {

enum class MenuEntryKind {
    item,       ///< an item of ours; a click becomes the application event named by its id
    standard,   ///< a platform item (Undo, Copy, Minimize…) carried out by the shell itself
    separator,
};

struct MenuEntry {
    MenuEntryKind kind = MenuEntryKind::item;
    std::string id;
    std::string label;
    std::string shortcut;  ///< "CmdOrCtrl+Shift+S", or empty
    bool enabled_at_start = true;
    /// The shortcut is shown beside the item, but the key goes to the web view rather than the menu.
    bool page_keeps_key = false;
};

struct Submenu {
    std::string label;
    std::vector<MenuEntry> entries;
};

/// The four submenus, left to right, each with its entries top to bottom.
const std::vector<Submenu>& native_menu();

/// "Pagora\nVersion 1.0.1"
std::string about_text();

/// Answers a click: "about" shows the About dialog through `show_about(title, text)` and sends nothing;
/// the other ids of our own items are sent to every window as the event of that name with a null
/// payload; any other id is only logged at debug level.
void handle_menu_event(const std::string& id, ipc::EventBus& events,
                       const std::function<void(const std::string& title, const std::string& text)>& show_about);

}  // namespace pagora::app
