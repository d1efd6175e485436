/*
 * Holds the menu bar as one constant table and turns a clicked id into an action. The small
 * builders at the top fill in the entry fields, and native_menu assembles them once.
 * handle_menu_event searches that same table, so adding an item to it is enough for its clicks to
 * be sent as an event. The About entry is the exception, answered through a callback with the text
 * from about_text.
 */
#include "app/native_menu.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "app/shell_commands.h"
#include "ipc/event_bus.h"

using pagora::base::app_version;

namespace pagora::app {

namespace {

MenuEntry item(const char* id, const char* label, const char* shortcut = "", bool enabled = true) {
    return {MenuEntryKind::item, id, label, shortcut, enabled};
}
MenuEntry standard(const char* id, const char* label, const char* shortcut = "") {
    return {MenuEntryKind::standard, id, label, shortcut, true};
}
/// A standard editing item whose shortcut is shown but left to the web view, which does the same edit
/// and lets the page see the key first (the editor's own undo, for one).
MenuEntry editing(const char* id, const char* label, const char* shortcut) {
    // Starts as a platform item, so a click is still carried out by the shell; only the shortcut
    // is handed to the page.
    MenuEntry entry = standard(id, label, shortcut);
    entry.page_keeps_key = true;
    return entry;
}
MenuEntry separator() { return {MenuEntryKind::separator, "", "", "", true}; }

}  // namespace

const std::vector<Submenu>& native_menu() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid and callers may keep it.
    static const std::vector<Submenu> menu{
        {"File",
         {item("file-new-workspace", "New Workspace", "CmdOrCtrl+N"),
          item("file-new-from-template", "New from Template\u2026", "CmdOrCtrl+Shift+T"),
          item("file-new-from-ai-chat", "New from AI Chat\u2026"), separator(),
          item("file-open", "Open\u2026", "CmdOrCtrl+O"), separator(),
          item("file-save", "Save", "CmdOrCtrl+S", false),
          item("file-save-as", "Save As\u2026", "CmdOrCtrl+Shift+S", false), separator(),
          item("export-dialog", "Export\u2026", "CmdOrCtrl+Shift+E", false),
          item("file-export-backup", "Export Backup\u2026", "", false), separator(),
          item("file-create-snapshot", "Create Snapshot\u2026", "", false),
          item("file-version-history", "Version History\u2026", "", false), separator(),
          item("file-new-window", "New Window", "CmdOrCtrl+Shift+N")}},
        // The web view's own editing, with the platform's shortcuts.
        {"Edit",
         {editing("undo", "Undo", "CmdOrCtrl+Z"), editing("redo", "Redo", "CmdOrCtrl+Shift+Z"), separator(),
          editing("cut", "Cut", "CmdOrCtrl+X"), editing("copy", "Copy", "CmdOrCtrl+C"),
          editing("paste", "Paste", "CmdOrCtrl+V"), separator(), editing("select-all", "Select All", "CmdOrCtrl+A")}},
        {"Window", {standard("minimize", "Minimize"), standard("close-window", "Close Window", "CmdOrCtrl+W")}},
        {"Help",
         {item("check-for-updates", "Check for Updates\u2026"), separator(),
          item("help-setup-wizard", "Start Setup Wizard\u2026"), item("help-replay-walkthrough", "Replay Walkthrough"),
          separator(), item("about", "About Pagora")}},
    };
    return menu;
}

std::string about_text() {
    // The pointer is tested before the character behind it, so a null version and an empty one
    // both read as "unknown".
    std::string version = app_version && *app_version ? app_version : "unknown";
    return "Pagora\nVersion " + version;
}

void handle_menu_event(const std::string& id, ipc::EventBus& events,
                       const std::function<void(const std::string& title, const std::string& text)>& show_about) {
    // Must come before the search: "about" is also an entry of kind item in the table and would
    // otherwise be emitted as an event.
    if (id == "about") {
        show_about("About Pagora", about_text());
        return;
    }
    for (const Submenu& submenu : native_menu()) {
        for (const MenuEntry& entry : submenu.entries) {
            // The kind is compared as well as the id, so "undo" or "copy" is not sent to the
            // pages, and an empty id cannot match a separator. Whether the entry is enabled plays
            // no part here.
            if (entry.kind == MenuEntryKind::item && entry.id == id) {
                // The id doubles as the event name: a click on Save emits "file-save".
                events.emit(id, nullptr);
                return;
            }
        }
    }
    spdlog::debug("Unhandled menu event: {}", id);
}

}  // namespace pagora::app
