// The Desktop's handlers of what a page does and hears: its load, its script dialogs, files dragged onto it,
// the scripts it is sent and the menu's items; the windows and their close flush are in desktop_app.cpp.
#include "platform/desktop_app.h"

#include <map>
#include <string>
#include <vector>

#include "app/native_menu.h"
#include "json/record.h"
#include "json/text_writer.h"
#include "platform/test_hooks.h"

using pagora::app::handle_menu_event;

namespace pagora::platform {

namespace {

/// A JSON value as a JavaScript expression.
std::string js_value(const json::Json& value) { return json::dump(value); }

}  // namespace

void Desktop::on_loaded(std::uint64_t serial) {
    ShellWindow* window = find(serial);
    if (!window || window->loaded_once) return;
    window->loaded_once = true;
    if (test_) test_->page_loaded(*window);
}

gboolean Desktop::on_script_dialog(std::uint64_t serial, WebKitScriptDialog* dialog) {
    ShellWindow* window = find(serial);
    if (!window) return FALSE;
    std::string text = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            dialogs_->message(GTK_WINDOW(window->window), "Pagora", text, "info");
            return TRUE;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(
                dialog, dialogs_->confirm(GTK_WINDOW(window->window), "Pagora", text, "OK", "Cancel"));
            return TRUE;
        default:
            return FALSE;
    }
}

void Desktop::on_file_drop(std::uint64_t serial, int x, int y, GtkSelectionData* data) {
    ShellWindow* window = find(serial);
    if (!window || !data) return;
    GStrv uris = gtk_selection_data_get_uris(data);
    if (!uris) return;
    json::Json paths = json::Json::array();
    std::vector<std::string> files;
    for (GStrv uri = uris; *uri; ++uri) {
        GText path(g_filename_from_uri(*uri, nullptr, nullptr));
        if (path) {
            paths.push_back(text_of(path));
            files.push_back(text_of(path));
        }
    }
    g_strfreev(uris);
    // The view asks for the data while the files are dragged over it; a drop made before it came waits here.
    window->drag_paths = files;
    if (window->drop_pending) {
        window->drop_pending = false;
        send_drag_drop(*window, "drop", files);
    }
    if (paths.empty()) return;
    // Widget coordinates are CSS pixels at the view's zoom level.
    double zoom = webkit_web_view_get_zoom_level(window->view);
    if (zoom <= 0) zoom = 1;
    json::Json payload{{"paths", paths}, {"x", x / zoom}, {"y", y / zoom}};
    evaluate(*window, "window.__pagoraIpc&&window.__pagoraIpc.event(" + js_value(std::string("pagora://file-drop")) + "," +
                          js_value(payload) + ")");
}

void Desktop::on_drag_motion(std::uint64_t serial, GdkDragContext* context) {
    ShellWindow* window = find(serial);
    if (!window || window->dragging_files || !context) return;
    bool carries_files = false;
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        GText name(gdk_atom_name(GDK_POINTER_TO_ATOM(target->data)));
        if (name && text_of(name) == "text/uri-list") carries_files = true;
    }
    if (!carries_files) return;
    window->dragging_files = true;
    window->files_drag = true;
    window->drag_paths.reset();
    window->drop_pending = false;
    send_drag_drop(*window, "over", {});
}

void Desktop::on_drag_leave(std::uint64_t serial) {
    ShellWindow* window = find(serial);
    if (!window || !window->dragging_files) return;
    // GTK also reports a leave just before a drop; the drop that follows sends its own event.
    window->dragging_files = false;
    send_drag_drop(*window, "leave", {});
}

void Desktop::on_drop(std::uint64_t serial) {
    ShellWindow* window = find(serial);
    if (!window || !window->files_drag) return;
    window->dragging_files = false;
    window->files_drag = false;
    if (window->drag_paths) {
        send_drag_drop(*window, "drop", *window->drag_paths);
        window->drag_paths.reset();
    } else {
        window->drop_pending = true;
    }
}

void Desktop::send_drag_drop(ShellWindow& window, const char* type, const std::vector<std::string>& paths) {
    json::Json list = json::Json::array();
    for (const std::string& path : paths) list.push_back(path);
    json::Json payload{{"type", type}, {"paths", list}};
    evaluate(window, "window.__pagoraIpc&&window.__pagoraIpc.event(" + js_value(std::string("drag-drop")) + "," +
                         js_value(payload) + ")");
    if (test_) test_->event_delivered("drag-drop", payload);
}

// --- pages ---------------------------------------------------------------------------------------

void Desktop::evaluate(ShellWindow& window, const std::string& script) {
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Desktop::deliver_event(const std::string& name, const json::Json& payload) {
    std::string script = "window.__pagoraIpc&&window.__pagoraIpc.event(" + js_value(name) + "," + js_value(payload) + ")";
    for (auto& [serial, window] : windows_) evaluate(*window, script);
    if (test_) test_->event_delivered(name, payload);
}

void Desktop::answer(std::uint64_t serial, const json::Json& id, bool ok, const std::string& value_text) {
    ShellWindow* window = find(serial);
    if (!window) return;
    // The answer's text goes as a string that the page reads with JSON.parse, as the served transport does: a long
    // answer read as script costs the page about twice as much.
    std::string script = "window.__pagoraIpc&&window.__pagoraIpc.answer(" + js_value(id) + "," + (ok ? "true" : "false") +
                         ",JSON.parse(";
    json::text::write_script_string(script, value_text);
    script += "))";
    evaluate(*window, script);
}

// --- the menu ------------------------------------------------------------------------------------

void Desktop::on_menu_item(const std::string& id) {
    handle_menu_event(id, app_->events, [this](const std::string& title, const std::string& text) {
        dialogs_->message(gtk_application_get_active_window(gtk_app_.get()), title, text, "info");
    });
}

void Desktop::on_standard_item(const std::string& id) {
    ShellWindow* window = active_window();
    if (!window) return;
    if (id == "minimize") {
        gtk_window_iconify(GTK_WINDOW(window->window));
    } else if (id == "close-window") {
        gtk_window_close(GTK_WINDOW(window->window));
    } else {
        static const std::map<std::string, const char*> commands{
            {"undo", WEBKIT_EDITING_COMMAND_UNDO}, {"redo", WEBKIT_EDITING_COMMAND_REDO},
            {"cut", WEBKIT_EDITING_COMMAND_CUT},   {"copy", WEBKIT_EDITING_COMMAND_COPY},
            {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL}};
        auto it = commands.find(id);
        if (it != commands.end()) webkit_web_view_execute_editing_command(window->view, it->second);
    }
}

}  // namespace pagora::platform
