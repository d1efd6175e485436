/// The desktop shell's parts: windows by label, the page bridge, the menu bar, dialogs and the
/// outside world. Everything here runs on the GTK main thread unless it says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "app/application.h"
#include "app/scripted_dialogs.h"
#include "json/record_fwd.h"
#include "platform/glib_ptr.h"

namespace pagora::platform {

/// Runs `work` on the GTK main thread, after what is already queued; callable from any thread.
void on_main(std::function<void()> work);

/// How a window is opened; the interface gives these for its own windows.
struct WindowOptions {
    std::string label;
    std::string url = "index.html";  ///< a page of the embedded interface, relative, with its query
    std::string title = "Pagora";
    int width = 1280;
    int height = 800;
    int min_width = 960;
    int min_height = 600;
    bool resizable = true;
    bool center = false;
    std::string theme;                         ///< "dark", "light" or empty
    std::string background_color = "#1a1b26";  ///< "#rrggbb"
};

struct ShellWindow {
    std::uint64_t serial = 0;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* box = nullptr;
    GtkWidget* menubar = nullptr;
    GObjectPtr<GtkCssProvider> css;  ///< the window's background
    bool loaded_once = false;
    /// Files from outside are being dragged over the view ("over" was sent, "leave" or "drop" not yet).
    bool dragging_files = false;
    /// The paths of the files being dragged, once the view has received them; a drop waits for them.
    std::optional<std::vector<std::string>> drag_paths;
    bool drop_pending = false;
    /// A drag of files reached the view and has not been dropped yet (GTK reports its leave before its drop).
    bool files_drag = false;
    /// The page was asked to write its pending saves before the window closes, and has not answered.
    bool flushing = false;
    /// The page answered (or the bound passed): the next close request goes through.
    bool may_close = false;
    /// The bound on the page's answer; 0 when none runs.
    guint flush_timer = 0;
};

/// The native menu bar: the model shared by every window, its actions and the six project items.
class MenuBar {
public:
    /// Builds the menu from the menu table; `on_item` receives the id of each click on one of our items.
    MenuBar(GtkApplication* app, std::function<void(const std::string& id)> on_item,
            std::function<void(const std::string& id)> on_standard);
    GMenuModel* model() const { return G_MENU_MODEL(model_.get()); }
    /// Switches one of our items; false for an unknown id.
    bool set_enabled(const std::string& id, bool enabled);
    /// The menu as a window shows it: each menu's label and, per entry, its label, whether it can be
    /// used and its shortcut, read from the widgets.
    static json::Json describe(GtkWidget* menubar);

private:
    GObjectPtr<GMenu> model_;
    std::map<std::string, GObjectPtr<GSimpleAction>> actions_;
};

/// Native dialogs, or the scripted answers when a test named an answer file.
class Dialogs {
public:
    explicit Dialogs(std::unique_ptr<app::ScriptedDialogs> scripted) : scripted_(std::move(scripted)) {}
    /// Shows a message with one confirming button; `kind` is "info", "warning" or "error".
    void message(GtkWindow* parent, const std::string& title, const std::string& text, const std::string& kind);
    bool confirm(GtkWindow* parent, const std::string& title, const std::string& text, const std::string& ok_label,
                 const std::string& cancel_label);
    /// {title, multiple, directory, defaultPath, filters: [{name, extensions}]} → a path, a list or null.
    json::Json open(GtkWindow* parent, const json::Json& options);
    /// {title, defaultPath, filters} → a path or null.
    json::Json save(GtkWindow* parent, const json::Json& options);

private:
    std::unique_ptr<app::ScriptedDialogs> scripted_;
};

/// Opens an http, https or mailto address in the system's browser; throws std::runtime_error otherwise.
void open_address(const std::string& address);
/// Opens a file or folder in its default application.
void open_path(const std::string& path);

}  // namespace pagora::platform
