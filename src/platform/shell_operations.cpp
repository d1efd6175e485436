/*
 * Runs the window, dialog, clipboard and opening requests of a page by looking their name up in a
 * table. The request's arguments are wrapped in a ShellCall, whose helpers read them with
 * fallbacks and find the window meant, and the matching row's function does the work. Operations
 * with nothing to report return null. Failures are thrown as exceptions, which the shell handler
 * of the web bridge turns into a rejected answer, so a new operation needs only a row and a throw
 * for bad input.
 */
#include "platform/shell_operations.h"

#include <stdexcept>
#include <string_view>

#include "platform/desktop_app.h"

namespace pagora::platform {

namespace {

/// One operation's call: the program, the calling window and its arguments.
struct ShellCall {
    // These are references, so a ShellCall must not be kept beyond the call it was made for.
    Desktop& desktop;
    ShellWindow& caller;
    const json::Json& args;

    GtkWindow* parent() const { return GTK_WINDOW(caller.window); }

    /// The text at `key`; the fallback when there is none, and an error when there is no fallback.
    std::string text(const char* key, const std::string& fallback = "") const {
        // A value of another type counts as absent: {"title": 5} gives the fallback "Pagora" in
        // window_create but an error in window_set_title. An empty string from the page is
        // accepted, whereas an empty fallback means the key is required.
        auto it = args.find(key);
        if (it != args.end() && it->is_string()) return it->get<std::string>();
        if (!fallback.empty()) return fallback;
        throw std::runtime_error(std::string("missing text `") + key + "`");
    }

    int number(const char* key, int fallback) const {
        auto it = args.find(key);
        // Read as a double, so a fraction is cut off: 1280.7 gives 1280.
        return it != args.end() && it->is_number() ? static_cast<int>(it->get<double>()) : fallback;
    }

    /// The window named by "label", else the caller's own.
    ShellWindow& target() const {
        auto it = args.find("label");
        if (it == args.end() || !it->is_string()) return caller;
        ShellWindow* window = desktop.find(it->get<std::string>());
        if (!window) throw std::runtime_error("no window labelled `" + it->get<std::string>() + "`");
        return *window;
    }
};

WindowOptions window_options(const ShellCall& call) {
    const json::Json& args = call.args;
    WindowOptions options;
    options.label = call.text("label");
    options.url = call.text("url", "index.html");
    if (options.url.find("://") != std::string::npos || options.url.rfind("/", 0) == 0) {
        throw std::runtime_error("a window shows a page of the interface, not " + options.url);
    }
    options.title = call.text("title", "Pagora");
    options.width = call.number("width", 1280);
    options.height = call.number("height", 800);
    options.min_width = call.number("minWidth", 960);
    options.min_height = call.number("minHeight", 600);
    // Only an explicit false turns resizing off, and only an explicit true turns centering on;
    // null or a text leaves the default. The contains test comes first because operator[] on a
    // const value needs the key to exist.
    options.resizable = !args.contains("resizable") || args["resizable"] != false;
    options.center = args.contains("center") && args["center"] == true;
    // Not read with text(), which would throw when the theme is left out, since its fallback here
    // would be empty.
    options.theme = args.contains("theme") && args["theme"].is_string() ? args["theme"].get<std::string>() : "";
    options.background_color = call.text("backgroundColor", "#1a1b26");
    return options;
}

struct ShellOperation {
    std::string_view name;
    // A plain function pointer, so the lambdas in the table cannot capture; everything they need
    // arrives in the call.
    json::Json (*run)(const ShellCall& call);
};

const ShellOperation operations[] = {
    {"window_create", [](const ShellCall& call) -> json::Json {
         call.desktop.create_window(window_options(call));
         return nullptr;
     }},
    {"window_labels", [](const ShellCall& call) -> json::Json { return call.desktop.labels(); }},
    {"window_focus", [](const ShellCall& call) -> json::Json {
         gtk_window_present(GTK_WINDOW(call.target().window));
         return nullptr;
     }},
    {"window_close", [](const ShellCall& call) -> json::Json {
         // Asks for the close as the title bar's button does, so a handler of the window can still
         // hold it back.
         gtk_window_close(GTK_WINDOW(call.target().window));
         return nullptr;
     }},
    {"window_set_title", [](const ShellCall& call) -> json::Json {
         gtk_window_set_title(GTK_WINDOW(call.target().window), call.text("title").c_str());
         return nullptr;
     }},
    {"window_set_theme", [](const ShellCall& call) -> json::Json {
         call.target();  // the window must exist, though the theme is the whole program's
         Desktop::set_theme(call.text("theme"));
         return nullptr;
     }},
    {"window_set_background", [](const ShellCall& call) -> json::Json {
         call.desktop.set_background(call.target(), call.text("color"));
         return nullptr;
     }},
    {"dialog_message", [](const ShellCall& call) -> json::Json {
         call.desktop.dialogs().message(call.parent(), call.text("title", "Pagora"), call.text("message"),
                                        call.text("kind", "info"));
         return nullptr;
     }},
    {"dialog_confirm", [](const ShellCall& call) -> json::Json {
         return call.desktop.dialogs().confirm(call.parent(), call.text("title", "Pagora"), call.text("message"),
                                               call.text("okLabel", "OK"), call.text("cancelLabel", "Cancel"));
     }},
    {"dialog_open", [](const ShellCall& call) -> json::Json { return call.desktop.dialogs().open(call.parent(), call.args); }},
    {"dialog_save", [](const ShellCall& call) -> json::Json { return call.desktop.dialogs().save(call.parent(), call.args); }},
    {"clipboard_write", [](const ShellCall& call) -> json::Json {
         std::string text = call.text("text");
         gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
         return nullptr;
     }},
    {"clipboard_read", [](const ShellCall&) -> json::Json {
         // GTK keeps running the main loop while it waits for the clipboard's owner, so other
         // events can be handled before this returns. Without text on the clipboard the page gets
         // null.
         GText text(gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)));
         return text ? json::Json(text_of(text)) : json::Json();
     }},
    {"open_url", [](const ShellCall& call) -> json::Json {
         open_address(call.text("url"));
         return nullptr;
     }},
    {"open_path", [](const ShellCall& call) -> json::Json {
         open_path(call.text("path"));
         return nullptr;
     }},
};

}  // namespace

json::Json run_shell_operation(Desktop& desktop, ShellWindow& caller, const std::string& name, const json::Json& args) {
    for (const ShellOperation& operation : operations) {
        if (operation.name == name) return operation.run(ShellCall{desktop, caller, args});
    }
    throw std::runtime_error("unknown shell call " + name);
}

}  // namespace pagora::platform
