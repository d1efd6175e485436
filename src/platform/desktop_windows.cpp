// The Desktop's windows: making one with its view, menu bar and colours, and connecting the view's and the
// window's signals to the Desktop's handlers.
#include "platform/desktop_app.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/app_scheme.h"
#include "platform/test_hooks.h"
#include "platform/web_bridge.h"

namespace pagora::platform {

namespace {

/// The address of a page of the interface; windows other than "main" carry their label.
std::string page_address(const WindowOptions& options) {
    // A label other than "main" joins the address as a window parameter, after "?" or, when the
    // page's url already holds one, after "&". The label is percent-escaped, so "a b" gives
    // "window=a%20b" and an "&" in a label can't start a second parameter.
    std::string url = app_origin + options.url;
    if (options.label != "main") {
        url += (options.url.find('?') == std::string::npos ? "?" : "&");
        url += "window=" + text_of(GText(g_uri_escape_string(options.label.c_str(), nullptr, FALSE)));
    }
    return url;
}

}  // namespace

// Puts the native menu at the top of a window, once. It is called both by create_window and by
// install_menu, because a window may be made before or after the menu: with no menu_ yet it does
// nothing, and install_menu later goes through the open windows. A window that already has its bar
// is left alone.
void Desktop::attach_menubar(ShellWindow& window) {
    if (!menu_ || window.menubar) return;
    window.menubar = gtk_menu_bar_new_from_model(menu_->model());
    gtk_box_pack_start(GTK_BOX(window.box), window.menubar, FALSE, FALSE, 0);
    // The bar may arrive long after the view was packed and the window shown, so it is moved to
    // the first place and shown by itself here.
    gtk_box_reorder_child(GTK_BOX(window.box), window.menubar, 0);
    gtk_widget_show_all(window.menubar);
}

// Builds a window in a fixed order: widgets, script channel, view, signals, colours, menu bar, and
// only then the page's load. The label must be non-empty and unused, or it throws before anything
// is made. The returned reference points into windows_ and lasts until the window's "destroy"
// handler erases the entry.
ShellWindow& Desktop::create_window(const WindowOptions& options) {
    if (options.label.empty()) throw std::runtime_error("a window needs a label");
    if (find(options.label)) throw std::runtime_error("a window with the label `" + options.label + "` already exists");
    auto window = std::make_unique<ShellWindow>();
    // Signal handlers carry this number instead of a pointer to the window. Numbers are handed out
    // upwards, so a late signal of a closed window finds nothing rather than a newer window.
    window->serial = next_serial_++;
    window->label = options.label;
    window->window = gtk_application_window_new(gtk_app_.get());
    GtkWindow* frame = GTK_WINDOW(window->window);
    // The bar is the one attach_menubar packs into the box, so GTK's automatic one is switched
    // off; otherwise a window could show two.
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window->window), FALSE);
    gtk_window_set_title(frame, options.title.c_str());
    gtk_window_set_default_size(frame, options.width, options.height);
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(frame, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(frame, options.resizable);
    if (options.center) gtk_window_set_position(frame, GTK_WIN_POS_CENTER);
    window->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window->window), window->box);

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // This gives the page window.webkit.messageHandlers.ipc; what it posts there arrives in the
    // signal below, whose detail must be the same name, "ipc".
    webkit_user_content_manager_register_script_message_handler(content.get(), "ipc");
    g_signal_connect(content.get(), "script-message-received::ipc",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                         // The lambda captures nothing, as it has to convert to a C function
                         // pointer. It therefore looks up the Desktop and the window at the time
                         // of the message, and drops the message if either is gone.
                         Desktop* desktop = Desktop::current();
                         if (ShellWindow* window = desktop ? desktop->find(GPOINTER_TO_UINT(data)) : nullptr) {
                             on_page_message(*desktop, *window, result);
                         }
                     }),
                     GUINT_TO_POINTER(static_cast<guint>(window->serial)));
    // The context and the content manager can only be given while the view is constructed, hence
    // g_object_new with properties. The view keeps its own reference to the content manager, so
    // the local pointer may let go at the end.
    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                                "user-content-manager", content.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // Only the variable's presence counts: PAGORA_DEVTOOLS=0 turns the developer tools on too.
    webkit_settings_set_enable_developer_extras(settings, std::getenv("PAGORA_DEVTOOLS") != nullptr);
    connect_view(*window);
    gtk_box_pack_end(GTK_BOX(window->box), GTK_WIDGET(window->view), TRUE, TRUE, 0);
    // The provider belongs to this window's own style context, so each window can have its own
    // colour. It must exist before set_background, which writes its rules.
    window->css.reset(gtk_css_provider_new());
    gtk_style_context_add_provider(gtk_widget_get_style_context(window->window), GTK_STYLE_PROVIDER(window->css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    set_background(*window, options.background_color);
    // An empty theme leaves the current one, which all windows share; a named one changes it for
    // the windows already open as well.
    if (!options.theme.empty()) set_theme(options.theme);
    attach_menubar(*window);

    // The load starts after connect_view so that no signal of it goes unheard.
    webkit_web_view_load_uri(window->view, page_address(options).c_str());
    gtk_widget_show_all(window->window);
    // Moving the unique_ptr into the map leaves the ShellWindow where it is, so a reference taken
    // before the move stays valid.
    ShellWindow& shown = *window;
    windows_.emplace(window->serial, std::move(window));
    return shown;
}

/// The view's and the window's signals; each finds its window again by serial, as it may be gone.
void Desktop::connect_view(ShellWindow& window) {
    gpointer serial = GUINT_TO_POINTER(static_cast<guint>(window.serial));
    g_signal_connect(window.view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) {
                         // The verdict is decide_policy's own; the callback merely tells the test
                         // hooks which address was refused.
                         return decide_policy(decision, type, [](const std::string& address) {
                             Desktop* desktop = Desktop::current();
                             if (desktop && desktop->test_) desktop->test_->navigation_refused(address);
                         });
                     }),
                     nullptr);
    g_signal_connect(window.view, "script-dialog",
                     G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
                         Desktop* desktop = Desktop::current();
                         // FALSE leaves the dialog to WebKit's default handling, which is also
                         // what on_script_dialog answers for kinds other than alert and confirm.
                         return desktop ? desktop->on_script_dialog(GPOINTER_TO_UINT(data), dialog) : FALSE;
                     }),
                     serial);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         Desktop* desktop = Desktop::current();
                         // WebKit reports "finished" after a failed load too, and again after each
                         // reload; on_loaded acts on the first one only.
                         if (desktop && event == WEBKIT_LOAD_FINISHED) desktop->on_loaded(GPOINTER_TO_UINT(data));
                     }),
                     serial);
    g_signal_connect(window.view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
                         spdlog::warn(fmt::format("Failed to load {}: {}", uri ? uri : "", error ? error->message : ""));
                         // FALSE lets WebKit go on to show its own error page.
                         return FALSE;
                     }),
                     nullptr);
    g_signal_connect(window.view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                         spdlog::error(fmt::format("The web view's process ended ({})", static_cast<int>(reason)));
                     }),
                     nullptr);
    // Files dragged from outside the window: the page hears "over" and "leave", and each drop with its
    // paths; the web view's own drag handling runs afterwards as usual.
    g_signal_connect(window.view, "drag-motion",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer serial_data) {
                         if (Desktop* desktop = Desktop::current()) {
                             desktop->on_drag_motion(GPOINTER_TO_UINT(serial_data), context);
                         }
                         return FALSE;
                     }),
                     serial);
    g_signal_connect(window.view, "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer serial_data) {
                         if (Desktop* desktop = Desktop::current()) desktop->on_drag_leave(GPOINTER_TO_UINT(serial_data));
                     }),
                     serial);
    g_signal_connect(window.view, "drag-drop",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer serial_data) {
                         if (Desktop* desktop = Desktop::current()) desktop->on_drop(GPOINTER_TO_UINT(serial_data));
                         // FALSE says the drop was not handled here, so the view's own handler
                         // still runs. The paths come separately, through "drag-data-received",
                         // before or after this signal.
                         return FALSE;
                     }),
                     serial);
    g_signal_connect(window.view, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint,
                                    gpointer serial_data) {
                         if (Desktop* desktop = Desktop::current()) {
                             desktop->on_file_drop(GPOINTER_TO_UINT(serial_data), x, y, data);
                         }
                     }),
                     serial);
    g_signal_connect(window.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         Desktop* desktop = Desktop::current();
                         // TRUE keeps the window open, which lets on_delete put off the closing;
                         // FALSE lets GTK destroy it.
                         return desktop && desktop->on_delete(GPOINTER_TO_UINT(data)) ? TRUE : FALSE;
                     }),
                     serial);
    g_signal_connect(window.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         Desktop* desktop = Desktop::current();
                         if (!desktop) return;
                         // The timer's id is stored in the ShellWindow, so the timer is removed
                         // before the entry goes. The erase changes windows_ while a widget is
                         // being destroyed: a loop that destroys windows must copy the widgets
                         // first, as on_command_line does.
                         if (ShellWindow* gone = desktop->find(GPOINTER_TO_UINT(data)); gone && gone->flush_timer) {
                             g_source_remove(gone->flush_timer);
                         }
                         desktop->windows_.erase(GPOINTER_TO_UINT(data));
                     }),
                     serial);
}

// Colours both the view, seen until the page paints, and the GTK window around it. The text must
// be one that gdk_rgba_parse reads, such as "#ff0000" or "red"; empty or unreadable text throws
// before anything changes.
void Desktop::set_background(ShellWindow& window, const std::string& colour_text) {
    GdkRGBA colour{};
    if (colour_text.empty() || !gdk_rgba_parse(&colour, colour_text.c_str())) {
        throw std::runtime_error("not a colour: " + colour_text);
    }
    webkit_web_view_set_background_color(window.view, &colour);
    // The rule is written from the parsed colour, so "#ff0000" becomes "rgb(255,0,0)". Loading it
    // replaces the provider's earlier rule, so repeated calls don't pile up.
    std::string css = "window { background-color: " + text_of(GText(gdk_rgba_to_string(&colour))) + "; }";
    gtk_css_provider_load_from_data(window.css.get(), css.c_str(), -1, nullptr);
}

// Sets a preference of the whole application, not of one window. Names other than the two throw
// and leave the theme as it was.
void Desktop::set_theme(const std::string& theme) {
    if (theme != "dark" && theme != "light") throw std::runtime_error("the theme is \"dark\" or \"light\"");
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme == "dark", nullptr);
}

}  // namespace pagora::platform
