// The Desktop class whole: every GTK and WebKit signal of a window lands here on the window registry it
// shares with the close flush, the stop signals, the menu and drag and drop, so its members stay in one
// file (about 590 lines); the page bridge, the dialogs, the menu bar and the scheme have files of their own.
#include "platform/desktop_app.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <glib-unix.h>

#include <spdlog/spdlog.h>

#include "app/managed_states.h"
#include "app/native_menu.h"
#include "app/setup_hook.h"
#include "files/app_paths.h"
#include "json/record.h"
#include "platform/app_scheme.h"
#include "platform/test_hooks.h"
#include "platform/web_bridge.h"

using pagora::app::ProjectMenuItems;
using pagora::app::ScriptedDialogs;
using pagora::app::build_application;
using pagora::app::handle_menu_event;
using pagora::app::is_project_file_argument;
using pagora::app::project_menu_item_ids;
using pagora::app::run_setup_hook;
using pagora::files::app_data_dir;

namespace pagora::platform {

namespace fs = std::filesystem;

void on_main(std::function<void()> work) {
    auto* task = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

namespace {

/// A JSON value as a JavaScript expression.
std::string js_value(const json::Json& value) { return json::dump(value); }

/// How long a closing window waits for its page to write its pending saves.
constexpr guint page_flush_bound_ms = 5000;

/// Asks the page to write its pending saves; true when it took the request (it answers later).
constexpr const char* flush_request_script =
    "(function(){var b=window.__pagoraIpc;return !!(b&&b.closeRequested&&b.closeRequested());})()";

/// The address of a page of the interface; windows other than "main" carry their label.
std::string page_address(const WindowOptions& options) {
    std::string url = app_origin + options.url;
    if (options.label != "main") {
        url += (options.url.find('?') == std::string::npos ? "?" : "&");
        url += "window=" + text_of(GText(g_uri_escape_string(options.label.c_str(), nullptr, FALSE)));
    }
    return url;
}

}  // namespace

Desktop* Desktop::current_ = nullptr;

Desktop::Desktop(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
    app_ = build_application(false);
    test_ = TestHooks::from_environment(*this);
}

Desktop::~Desktop() = default;

int Desktop::run(int argc, char** argv) {
    std::string id = "app.pagora";
    // A separate data folder is a separate program instance.
    if (const char* data = std::getenv("PAGORA_DATA_DIR"); data && *data) {
        id += ".data" + std::to_string(std::hash<std::string>{}(fs::absolute(data).string()));
    }
    gtk_app_.reset(gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    g_signal_connect(gtk_app_.get(), "command-line",
                     G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line, gpointer self) {
                         return static_cast<Desktop*>(self)->on_command_line(line);
                     }),
                     this);
    current_ = this;
    // A signal to end (a logout, Ctrl+C) closes the windows as the author would, on the main loop.
    auto on_signal = +[](gpointer self) -> gboolean {
        static_cast<Desktop*>(self)->on_stop_signal();
        return G_SOURCE_CONTINUE;
    };
    guint term_source = g_unix_signal_add(SIGTERM, on_signal, this);
    guint interrupt_source = g_unix_signal_add(SIGINT, on_signal, this);
    int status = g_application_run(G_APPLICATION(gtk_app_.get()), argc, argv);
    g_source_remove(term_source);
    g_source_remove(interrupt_source);
    for (auto& [serial, window] : windows_) {
        if (window->flush_timer) g_source_remove(window->flush_timer);
        window->flush_timer = 0;
    }
    current_ = nullptr;
    menu_.reset();
    gtk_app_.reset();
    return status != 0 ? status : exit_status_;
}

// --- start-up ------------------------------------------------------------------------------------

int Desktop::on_command_line(GApplicationCommandLine* line) {
    if (started_) {
        hand_over(line);
        return 0;
    }
    started_ = true;
    try {
        start();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pagora: %s\n", error.what());
        exit_status_ = 1;
        std::vector<GtkWidget*> open;
        for (auto& [serial, window] : windows_) open.push_back(window->window);
        for (GtkWidget* widget : open) gtk_widget_destroy(widget);
        g_application_quit(G_APPLICATION(gtk_app_.get()));
    }
    return 0;
}

void Desktop::start() {
    dialogs_ = std::make_unique<Dialogs>(ScriptedDialogs::from_environment());
    context_ = make_web_context(app_data_dir());
    app_->events.subscribe([this](const std::string& name, const json::Json& payload) {
        on_main([this, name, payload] { deliver_event(name, payload); });
    });

    WindowOptions main_window;
    main_window.label = "main";
    main_window.theme = "dark";  // the dark theme's background shows until the page paints
    create_window(main_window);

    run_setup_hook(*app_, arguments_, [this] { install_menu(); });
}

/// A second launch of the program: its project files go to the windows, and a window comes forward.
void Desktop::hand_over(GApplicationCommandLine* line) {
    gint argc = 0;
    GStrings argv(g_application_command_line_get_arguments(line, &argc));
    const gchar* cwd = g_application_command_line_get_cwd(line);
    json::Json paths = json::Json::array();
    for (gint index = 1; index < argc; ++index) {
        std::string argument = argv.get()[index];
        if (argument.empty() || argument.front() == '-') continue;
        if (cwd && !g_path_is_absolute(argument.c_str())) argument = (fs::path(cwd) / argument).string();
        if (is_project_file_argument(argument)) paths.push_back(argument);
    }
    if (!paths.empty()) app_->events.emit("file-opened-external", paths);
    if (GtkWindow* active = gtk_application_get_active_window(gtk_app_.get())) gtk_window_present(active);
}

void Desktop::install_menu() {
    menu_ = std::make_unique<MenuBar>(
        gtk_app_.get(), [this](const std::string& id) { on_menu_item(id); },
        [this](const std::string& id) { on_standard_item(id); });
    auto items = std::make_shared<ProjectMenuItems>();
    for (const std::string& id : project_menu_item_ids()) {
        items->items.push_back({id, [this, id](bool enabled) -> std::optional<std::string> {
                                    on_main([this, id, enabled] {
                                        if (menu_) menu_->set_enabled(id, enabled);
                                        if (test_) {
                                            test_->menu_changed();
                                            test_->project_item_switched(id, enabled);
                                        }
                                    });
                                    return std::nullopt;
                                }});
    }
    app_->states.manage(items);
    for (auto& [serial, window] : windows_) attach_menubar(*window);
    if (test_) test_->menu_changed();
}

// --- windows -------------------------------------------------------------------------------------

ShellWindow* Desktop::find(std::uint64_t serial) {
    auto it = windows_.find(serial);
    return it == windows_.end() ? nullptr : it->second.get();
}

ShellWindow* Desktop::find(const std::string& label) {
    for (auto& [serial, window] : windows_) {
        if (window->label == label) return window.get();
    }
    return nullptr;
}

ShellWindow* Desktop::active_window() {
    GtkWindow* active = gtk_application_get_active_window(gtk_app_.get());
    for (auto& [serial, window] : windows_) {
        if (GTK_WINDOW(window->window) == active) return window.get();
    }
    return nullptr;
}

std::vector<std::string> Desktop::labels() const {
    std::vector<std::string> labels;
    for (const auto& [serial, window] : windows_) labels.push_back(window->label);
    return labels;
}

void Desktop::close_all() {
    std::vector<GtkWindow*> open;
    for (auto& [serial, window] : windows_) open.push_back(GTK_WINDOW(window->window));
    for (GtkWindow* window : open) gtk_window_close(window);
}

void Desktop::on_stop_signal() {
    if (windows_.empty()) {
        if (gtk_app_) g_application_quit(G_APPLICATION(gtk_app_.get()));
        return;
    }
    if (!stopping_) {
        stopping_ = true;
        spdlog::info("Asked to end: closing every window");
        close_all();
        return;
    }
    spdlog::warn("Asked to end again: closing every window without waiting for its page");
    std::vector<std::uint64_t> open;
    for (auto& [serial, window] : windows_) open.push_back(serial);
    for (std::uint64_t serial : open) finish_close(serial);
}

bool Desktop::on_delete(std::uint64_t serial) {
    ShellWindow* window = find(serial);
    if (!window || window->may_close) return false;
    if (window->flushing) return true;
    // A page that never loaded holds nothing unsaved.
    if (!window->loaded_once) return false;
    window->flushing = true;
    window->flush_timer = g_timeout_add(page_flush_bound_ms, +[](gpointer data) -> gboolean {
        Desktop* desktop = Desktop::current();
        std::uint64_t serial = GPOINTER_TO_UINT(data);
        if (ShellWindow* waiting = desktop ? desktop->find(serial) : nullptr) {
            waiting->flush_timer = 0;
            spdlog::error("Closing the window \"{}\": its page did not write its pending saves within {} ms",
                          waiting->label, page_flush_bound_ms);
            desktop->finish_close(serial);
        }
        return G_SOURCE_REMOVE;
    }, GUINT_TO_POINTER(static_cast<guint>(serial)));
    webkit_web_view_evaluate_javascript(
        window->view, flush_request_script, -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
            bool taken = value && jsc_value_to_boolean(value);
            if (value) g_object_unref(value);
            if (error) g_error_free(error);
            Desktop* desktop = Desktop::current();
            std::uint64_t serial = GPOINTER_TO_UINT(data);
            ShellWindow* window = desktop ? desktop->find(serial) : nullptr;
            // A page without the interface's bridge has nothing to write.
            if (window && window->flushing && !taken) desktop->finish_close(serial);
        },
        GUINT_TO_POINTER(static_cast<guint>(serial)));
    return true;
}

void Desktop::on_flush_answer(std::uint64_t serial, bool ok, const std::string& failure) {
    ShellWindow* window = find(serial);
    if (!window || !window->flushing) return;
    if (ok) {
        finish_close(serial);
        return;
    }
    if (window->flush_timer) g_source_remove(window->flush_timer);
    window->flush_timer = 0;
    window->flushing = false;
    stopping_ = false;
    spdlog::warn("The window \"{}\" stays open: a pending save failed: {}", window->label, failure);
}

void Desktop::finish_close(std::uint64_t serial) {
    ShellWindow* window = find(serial);
    if (!window) return;
    if (window->flush_timer) g_source_remove(window->flush_timer);
    window->flush_timer = 0;
    window->flushing = false;
    window->may_close = true;
    gtk_widget_destroy(window->window);
}

void Desktop::attach_menubar(ShellWindow& window) {
    if (!menu_ || window.menubar) return;
    window.menubar = gtk_menu_bar_new_from_model(menu_->model());
    gtk_box_pack_start(GTK_BOX(window.box), window.menubar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(window.box), window.menubar, 0);
    gtk_widget_show_all(window.menubar);
}

ShellWindow& Desktop::create_window(const WindowOptions& options) {
    if (options.label.empty()) throw std::runtime_error("a window needs a label");
    if (find(options.label)) throw std::runtime_error("a window with the label `" + options.label + "` already exists");
    auto window = std::make_unique<ShellWindow>();
    window->serial = next_serial_++;
    window->label = options.label;
    window->window = gtk_application_window_new(gtk_app_.get());
    GtkWindow* frame = GTK_WINDOW(window->window);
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
    webkit_user_content_manager_register_script_message_handler(content.get(), "ipc");
    g_signal_connect(content.get(), "script-message-received::ipc",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                         Desktop* desktop = Desktop::current();
                         if (ShellWindow* window = desktop ? desktop->find(GPOINTER_TO_UINT(data)) : nullptr) {
                             on_page_message(*desktop, *window, result);
                         }
                     }),
                     GUINT_TO_POINTER(static_cast<guint>(window->serial)));
    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                                "user-content-manager", content.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, std::getenv("PAGORA_DEVTOOLS") != nullptr);
    connect_view(*window);
    gtk_box_pack_end(GTK_BOX(window->box), GTK_WIDGET(window->view), TRUE, TRUE, 0);
    window->css.reset(gtk_css_provider_new());
    gtk_style_context_add_provider(gtk_widget_get_style_context(window->window), GTK_STYLE_PROVIDER(window->css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    set_background(*window, options.background_color);
    if (!options.theme.empty()) set_theme(options.theme);
    attach_menubar(*window);

    webkit_web_view_load_uri(window->view, page_address(options).c_str());
    gtk_widget_show_all(window->window);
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
                         return decide_policy(decision, type, [](const std::string& address) {
                             Desktop* desktop = Desktop::current();
                             if (desktop && desktop->test_) desktop->test_->navigation_refused(address);
                         });
                     }),
                     nullptr);
    g_signal_connect(window.view, "script-dialog",
                     G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
                         Desktop* desktop = Desktop::current();
                         return desktop ? desktop->on_script_dialog(GPOINTER_TO_UINT(data), dialog) : FALSE;
                     }),
                     serial);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         Desktop* desktop = Desktop::current();
                         if (desktop && event == WEBKIT_LOAD_FINISHED) desktop->on_loaded(GPOINTER_TO_UINT(data));
                     }),
                     serial);
    g_signal_connect(window.view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
                         spdlog::warn("Failed to load {}: {}", uri ? uri : "", error ? error->message : "");
                         return FALSE;
                     }),
                     nullptr);
    g_signal_connect(window.view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                         spdlog::error("The web view's process ended ({})", static_cast<int>(reason));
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
                         return desktop && desktop->on_delete(GPOINTER_TO_UINT(data)) ? TRUE : FALSE;
                     }),
                     serial);
    g_signal_connect(window.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         Desktop* desktop = Desktop::current();
                         if (!desktop) return;
                         if (ShellWindow* gone = desktop->find(GPOINTER_TO_UINT(data)); gone && gone->flush_timer) {
                             g_source_remove(gone->flush_timer);
                         }
                         desktop->windows_.erase(GPOINTER_TO_UINT(data));
                     }),
                     serial);
}

void Desktop::set_background(ShellWindow& window, const std::string& colour_text) {
    GdkRGBA colour{};
    if (colour_text.empty() || !gdk_rgba_parse(&colour, colour_text.c_str())) {
        throw std::runtime_error("not a colour: " + colour_text);
    }
    webkit_web_view_set_background_color(window.view, &colour);
    std::string css = "window { background-color: " + text_of(GText(gdk_rgba_to_string(&colour))) + "; }";
    gtk_css_provider_load_from_data(window.css.get(), css.c_str(), -1, nullptr);
}

void Desktop::set_theme(const std::string& theme) {
    if (theme != "dark" && theme != "light") throw std::runtime_error("the theme is \"dark\" or \"light\"");
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme == "dark", nullptr);
}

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

void Desktop::answer(std::uint64_t serial, const json::Json& id, bool ok, const json::Json& value) {
    ShellWindow* window = find(serial);
    if (!window) return;
    evaluate(*window, "window.__pagoraIpc&&window.__pagoraIpc.answer(" + js_value(id) + "," + (ok ? "true" : "false") +
                          "," + js_value(value) + ")");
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

// --- the program ---------------------------------------------------------------------------------

int run_desktop(int argc, char** argv) {
    Desktop desktop(std::vector<std::string>(argv, argv + argc));
    return desktop.run(argc, argv);
}

}  // namespace pagora::platform
