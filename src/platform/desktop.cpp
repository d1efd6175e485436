/*
 * Runs the desktop program: one GTK application whose windows hold web views with the embedded
 * interface, and the bridge between those pages and the program. The first command line starts
 * everything; later ones are handed to the running instance. Page messages are parsed and routed
 * to the command dispatcher, the event bus or a shell call, and replies go back as scripts
 * evaluated in the page. Replies and events are posted to the main loop with on_main, where a
 * reply looks its window up again by serial because it may have closed. A folder in
 * PAGORA_TEST_DUMP switches on recording and test commands.
 */
#include "platform/desktop.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <libsoup/soup.h>
#include <spdlog/spdlog.h>

#include "app/managed_states.h"
#include "app/native_menu.h"
#include "app/setup_hook.h"
#include "base/logging.h"
#include "files/app_paths.h"
#include "files/asset_scope.h"
#include "ipc/ui_assets.h"
#include "platform/shell.h"

namespace pagora::platform {

namespace fs = std::filesystem;

// Queues work for the thread that runs the main loop; GLib allows the call from other threads too.
// Even on the main thread the work waits for a later turn of the loop, so it must own what it
// uses: callers capture copies. The function lives on the heap, runs once and is deleted by the
// source's destroy callback, which also covers a source removed before it ran.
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

constexpr const char* app_origin = "pagora://app/";

/// A JSON value as a JavaScript expression.
std::string js_value(const json::Json& value) { return json::dump(value); }

bool parse_colour(const std::string& text, GdkRGBA& colour) {
    return !text.empty() && gdk_rgba_parse(&colour, text.c_str());
}

// Owns the state of the running program. GTK signal handlers are plain functions, so most get a
// window serial packed into their data pointer and reach this object through instance_. A serial
// is used instead of a pointer because a lookup for a closed window simply finds nothing, where a
// stored pointer would dangle.
class Desktop {
public:
    explicit Desktop(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
        app_ = build_application(false);
        // An unset or empty variable leaves test_dir_ empty, and that emptiness is what the test
        // hooks check before they write.
        if (const char* dump = std::getenv("PAGORA_TEST_DUMP"); dump && *dump) test_dir_ = dump;
    }

    int run(int argc, char** argv) {
        std::string id = "app.pagora";
        // A separate data folder is a separate program instance.
        if (const char* data = std::getenv("PAGORA_DATA_DIR"); data && *data) {
            // The path is made absolute first, so a relative spelling and its full form give the
            // same id. The word "data" in front of the hash keeps that part of the id from
            // starting with a digit, which application ids do not allow.
            id += ".data" + std::to_string(std::hash<std::string>{}(fs::absolute(data).string()));
        }
        // An application id is unique in the session: a second process with the same id passes its
        // command line to the first one. With this flag both the first launch and later ones
        // arrive at the "command-line" handler below.
        gtk_app_ = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
        g_signal_connect(gtk_app_, "command-line", G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line,
                                                                  gpointer self) {
                             return static_cast<Desktop*>(self)->on_command_line(line);
                         }),
                         this);
        // Blocks until the last window is gone or g_application_quit is called.
        int status = g_application_run(G_APPLICATION(gtk_app_), argc, argv);
        // The menu was built with the application, so it is released before the application's
        // reference is dropped.
        menu_.reset();
        g_object_unref(gtk_app_);
        // A failed start still answers its command line with 0, so the failure travels in
        // exit_status_ and is returned here unless GTK reports a status of its own.
        return status != 0 ? status : exit_status_;
    }

private:
    // --- start-up -------------------------------------------------------------------------------

    int on_command_line(GApplicationCommandLine* line) {
        if (started_) {
            hand_over(line);
            return 0;
        }
        // Set before start() runs, so a command line that arrives during it, or after it failed,
        // is handed over and does not build a second context and main window.
        started_ = true;
        try {
            start();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "pagora: %s\n", error.what());
            exit_status_ = 1;
            // Destroying a window runs its "destroy" handler, which erases the entry from
            // windows_. The widgets are collected first so that no loop runs over the map while it
            // shrinks.
            std::vector<GtkWidget*> open;
            for (auto& [serial, window] : windows_) open.push_back(window->window);
            for (GtkWidget* widget : open) gtk_widget_destroy(widget);
            g_application_quit(G_APPLICATION(gtk_app_));
        }
        return 0;
    }

    // The order matters: create_window passes context_ to its view and needs it ready, and the
    // event subscription is in place before the setup hook, so what the hook emits is passed on.
    // The menu comes through the callback given to the hook, and install_menu then adds it to
    // windows that are already open.
    void start() {
        dialogs_ = std::make_unique<Dialogs>(ScriptedDialogs::from_environment());
        fs::path data = app_data_dir();
        std::string storage = (data / "webview").string();
        std::string cache = (data / "webview" / "cache").string();
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", storage.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        context_ = webkit_web_context_new_with_website_data_manager(manager);
        // The context holds its own reference to the manager, so the one from creation can go.
        g_object_unref(manager);
        webkit_web_context_register_uri_scheme(
            context_, "pagora",
            [](WebKitURISchemeRequest* request, gpointer) { serve_asset(request); }, nullptr, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        webkit_security_manager_register_uri_scheme_as_secure(security, "pagora");
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "pagora");

        app_->events.subscribe([this](const std::string& name, const json::Json& payload) {
            // Name and payload are copied into the posted work, since the references passed to the
            // subscriber need not live until the main loop gets to it.
            on_main([this, name, payload] { deliver_event(name, payload); });
        });

        WindowOptions main_window;
        main_window.label = "main";
        main_window.theme = "dark";  // the dark theme's background shows until the page paints
        create_window(main_window);

        run_setup_hook(*app_, arguments_, [this] { install_menu(); });
    }

    /// A second launch of the program: its project files go to the windows, and a window comes forward.
    void hand_over(GApplicationCommandLine* line) {
        // The argument array is a copy that g_strfreev releases below; the folder belongs to the
        // command line object, may be null and must not be freed.
        gint argc = 0;
        gchar** argv = g_application_command_line_get_arguments(line, &argc);
        const gchar* cwd = g_application_command_line_get_cwd(line);
        json::Json paths = json::Json::array();
        // Index 0 is the program's name. Words that begin with "-" are options and are dropped.
        for (gint index = 1; index < argc; ++index) {
            std::string argument = argv[index];
            // Relative names belong to the folder of the second launch, not of this process:
            // "draft.txt" started from "/tmp/work" becomes "/tmp/work/draft.txt". This happens
            // before the project-file check, which therefore sees the full path.
            if (!argument.empty() && argument.front() != '-' && cwd && !g_path_is_absolute(argument.c_str())) {
                argument = (fs::path(cwd) / argument).string();
            }
            if (!argument.empty() && argument.front() != '-' && is_project_file_argument(argument)) paths.push_back(argument);
        }
        g_strfreev(argv);
        // The paths travel in one event as an array; a launch without project files emits nothing
        // and just brings the active window forward.
        if (!paths.empty()) app_->events.emit("file-opened-external", paths);
        if (GtkWindow* active = gtk_application_get_active_window(gtk_app_)) gtk_window_present(active);
    }

    void install_menu() {
        menu_ = std::make_unique<MenuBar>(
            gtk_app_, [this](const std::string& id) { on_menu_item(id); },
            [this](const std::string& id) { on_standard_item(id); });
        // Each menu item is published as an id with a setter for its enabled state. The setter
        // posts the change and returns at once with no error, so a caller may use it off the main
        // thread but cannot read the new state straight afterwards.
        auto items = std::make_shared<ProjectMenuItems>();
        for (const std::string& id : project_menu_item_ids()) {
            items->items.push_back({id, [this, id](bool enabled) -> std::optional<std::string> {
                                        on_main([this, id, enabled] {
                                            // The posted change can run after run() has released
                                            // the menu, hence the check.
                                            if (menu_) menu_->set_enabled(id, enabled);
                                            dump_menu_soon();
                                            if (!test_dir_.empty()) {
                                                deliver_event("pagora-test://project-item", {{"id", id}, {"enabled", enabled}});
                                            }
                                        });
                                        return std::nullopt;
                                    }});
        }
        app_->states.manage(items);
        // Windows opened before this point get their menu bar here; later ones get it in
        // create_window. attach_menubar skips a window that already has one.
        for (auto& [serial, window] : windows_) attach_menubar(*window);
        dump_menu_soon();
    }

    // --- windows ------------------------------------------------------------------------------------

    ShellWindow* find(std::uint64_t serial) {
        auto it = windows_.find(serial);
        return it == windows_.end() ? nullptr : it->second.get();
    }

    // Labels are unique, because create_window refuses one in use, so the first match is the only
    // match. The result is null when no window bears the label.
    ShellWindow* find(const std::string& label) {
        for (auto& [serial, window] : windows_) {
            if (window->label == label) return window.get();
        }
        return nullptr;
    }

    ShellWindow* main_window() { return find(std::string("main")); }

    void attach_menubar(ShellWindow& window) {
        if (!menu_ || window.menubar) return;
        window.menubar = gtk_menu_bar_new_from_model(menu_->model());
        gtk_box_pack_start(GTK_BOX(window.box), window.menubar, FALSE, FALSE, 0);
        // The box may already hold the web view, so the bar is moved to position 0 to sit on top.
        gtk_box_reorder_child(GTK_BOX(window.box), window.menubar, 0);
        // Widgets start hidden, and the window may have been shown before the menu existed.
        gtk_widget_show_all(window.menubar);
    }

    // Builds a window, starts loading its page and stores it in windows_. An empty or used label
    // throws before any widget exists. The returned reference stays good until the window is
    // destroyed: the map holds a pointer to the ShellWindow, so adding other windows does not move
    // it.
    ShellWindow& create_window(const WindowOptions& options) {
        if (options.label.empty()) throw std::runtime_error("a window needs a label");
        if (find(options.label)) throw std::runtime_error("a window with the label `" + options.label + "` already exists");
        auto window = std::make_unique<ShellWindow>();
        window->serial = next_serial_++;
        window->label = options.label;
        window->window = gtk_application_window_new(gtk_app_);
        // GTK would otherwise be free to draw the application's menu bar itself; here the bar is a
        // widget in the window's own box.
        gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window->window), FALSE);
        gtk_window_set_title(GTK_WINDOW(window->window), options.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window->window), options.width, options.height);
        GdkGeometry hints{};
        hints.min_width = options.min_width;
        hints.min_height = options.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
        gtk_window_set_resizable(GTK_WINDOW(window->window), options.resizable);
        if (options.center) gtk_window_set_position(GTK_WINDOW(window->window), GTK_WIN_POS_CENTER);
        window->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(window->window), window->box);

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // The page then posts to window.webkit.messageHandlers.ipc. The name must equal the detail
        // after "::" in the signal connected below, or no message arrives.
        webkit_user_content_manager_register_script_message_handler(content, "ipc");
        // The number itself is stored in the pointer, so the handlers have nothing to free and
        // nothing that can dangle.
        auto serial_data = GUINT_TO_POINTER(static_cast<guint>(window->serial));
        g_signal_connect(content, "script-message-received::ipc",
                         G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                             instance_->on_page_message(GPOINTER_TO_UINT(data), result);
                         }),
                         serial_data);
        // Context and content manager can be set only while the view is constructed, which is why
        // it is made with g_object_new and its properties.
        window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                    "user-content-manager", content, nullptr));
        g_object_unref(content);
        WebKitSettings* settings = webkit_web_view_get_settings(window->view);
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        // The variable's presence is enough; even an empty value turns the developer tools on.
        webkit_settings_set_enable_developer_extras(settings, std::getenv("PAGORA_DEVTOOLS") != nullptr);
        g_signal_connect(window->view, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                                                       WebKitPolicyDecisionType type, gpointer) {
                             return decide_policy(decision, type);
                         }),
                         nullptr);
        g_signal_connect(window->view, "script-dialog",
                         G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
                             return instance_->on_script_dialog(GPOINTER_TO_UINT(data), dialog);
                         }),
                         serial_data);
        g_signal_connect(window->view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             // A load reports several stages, and the finished stage is reached on
                             // reloads too; on_loaded itself sees to it that its work happens once
                             // per window.
                             if (event == WEBKIT_LOAD_FINISHED) instance_->on_loaded(GPOINTER_TO_UINT(data));
                         }),
                         serial_data);
        g_signal_connect(window->view, "load-failed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
                             spdlog::warn("Failed to load {}: {}", uri ? uri : "", error ? error->message : "");
                             // FALSE means not handled, so WebKit goes on with its own treatment
                             // of the failed load.
                             return FALSE;
                         }),
                         nullptr);
        g_signal_connect(window->view, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                             spdlog::error("The web view's process ended ({})", static_cast<int>(reason));
                         }),
                         nullptr);
        g_signal_connect(window->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             // This frees the ShellWindow, so pointers and references to it are
                             // dead afterwards. Code that crosses a turn of the main loop keeps
                             // the serial and calls find() again.
                             instance_->windows_.erase(GPOINTER_TO_UINT(data));
                         }),
                         serial_data);
        gtk_box_pack_end(GTK_BOX(window->box), GTK_WIDGET(window->view), TRUE, TRUE, 0);
        window->css = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(window->window), GTK_STYLE_PROVIDER(window->css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The window widget takes over the reference from creation, so window->css needs no
        // release of its own and lives as long as the widget's data.
        g_object_set_data_full(G_OBJECT(window->window), "pagora-css", window->css, g_object_unref);
        set_background(*window, options.background_color);
        if (!options.theme.empty()) set_theme(options.theme);
        attach_menubar(*window);

        std::string url = app_origin + options.url;
        if (options.label != "main") {
            url += (options.url.find('?') == std::string::npos ? "?" : "&");
            gchar* escaped = g_uri_escape_string(options.label.c_str(), nullptr, FALSE);
            url += std::string("window=") + escaped;
            g_free(escaped);
        }
        webkit_web_view_load_uri(window->view, url.c_str());
        gtk_widget_show_all(window->window);
        // Taken before the move, which leaves the local pointer empty. The entry is in the map
        // before control returns to the main loop, so messages from the new page find their
        // window.
        ShellWindow& shown = *window;
        windows_.emplace(window->serial, std::move(window));
        return shown;
    }

    // Colours both the web view and the GTK window behind it. The text is parsed first and throws
    // if it is no colour, leaving both unchanged; the style sheet gets GDK's own spelling of the
    // parsed colour, not the caller's text.
    void set_background(ShellWindow& window, const std::string& colour_text) {
        GdkRGBA colour{};
        if (!parse_colour(colour_text, colour)) throw std::runtime_error("not a colour: " + colour_text);
        webkit_web_view_set_background_color(window.view, &colour);
        gchar* colour_css = gdk_rgba_to_string(&colour);
        std::string css = std::string("window { background-color: ") + colour_css + "; }";
        g_free(colour_css);
        gtk_css_provider_load_from_data(window.css, css.c_str(), -1, nullptr);
    }

    /// GTK has one theme preference for the whole program; every window follows it.
    static void set_theme(const std::string& theme) {
        if (theme != "dark" && theme != "light") throw std::runtime_error("the theme is \"dark\" or \"light\"");
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme == "dark", nullptr);
    }

    void evaluate(ShellWindow& window, const std::string& script) {
        // The length -1 means the script ends at its null byte. No completion callback is given,
        // so neither the script's result nor an error in it comes back here.
        webkit_web_view_evaluate_javascript(window.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // Must run on the main thread, as it touches the web views. The leading "window.__pagoraIpc&&"
    // makes the script do nothing in a page that has not set up its bridge, so such a page misses
    // the event; nothing is queued for it.
    void deliver_event(const std::string& name, const json::Json& payload) {
        std::string script = "window.__pagoraIpc&&window.__pagoraIpc.event(" + js_value(name) + "," + js_value(payload) + ")";
        for (auto& [serial, window] : windows_) evaluate(*window, script);
        if (!test_dir_.empty()) record_test_event(name, payload);
    }

    // Settles a page's call. The id goes back just as the page sent it, so that the page can match
    // answer and call. If the window closed while the command ran, the answer is dropped.
    void answer(std::uint64_t serial, const json::Json& id, bool ok, const json::Json& value) {
        ShellWindow* window = find(serial);
        if (!window) return;
        evaluate(*window, "window.__pagoraIpc&&window.__pagoraIpc.answer(" + js_value(id) + "," + (ok ? "true" : "false") +
                              "," + js_value(value) + ")");
    }

    // --- the page bridge ------------------------------------------------------------------------

    /// Only pages of the embedded interface may call: other pages never load (see decide_policy),
    /// and a view whose page is not ours is refused here as well.
    static bool from_interface(ShellWindow& window) {
        const gchar* uri = webkit_web_view_get_uri(window.view);
        return uri && g_str_has_prefix(uri, app_origin);
    }

    // Entry point for page messages, which are JSON texts whose "kind" selects the route. A
    // message that is not a string, does not parse, is no object or has an unknown kind is dropped
    // without an answer.
    void on_page_message(std::uint64_t serial, WebKitJavascriptResult* result) {
        ShellWindow* window = find(serial);
        if (!window || !from_interface(*window)) return;
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value)) return;
        gchar* text = jsc_value_to_string(value);
        json::Document message = json::parse(text);
        // The text was allocated for the caller, so it is freed once parsing is done.
        g_free(text);
        if (message.syntax_error || !message.root.is_object()) return;
        const json::Node* kind = message.root.find("kind");
        if (!kind || !kind->is_string()) return;
        if (kind->text == "invoke") invoke(*window, message.root);
        else if (kind->text == "emit") emit(message.root);
        else if (kind->text == "shell") shell(*window, message.root);
    }

    // Turns a page message into a dispatcher call. Without an id or a textual command it returns
    // silently. The callbacks capture the serial, the id and the name by value, because they may
    // run after both the message and the window are gone.
    void invoke(ShellWindow& window, const json::Node& message) {
        const json::Node* id = message.find("id");
        const json::Node* command = message.find("cmd");
        if (!id || !command || !command->is_string()) return;
        json::Json call_id = json::to_json_value(*id);
        std::uint64_t serial = window.serial;
        ipc::Call call;
        call.command = command->text;
        call.window_label = window.label;
        auto arguments = std::make_shared<json::Document>();
        if (const json::Node* args = message.find("args")) arguments->root = *args;
        else arguments->root.type = json::Node::Type::object;
        call.arguments = std::move(arguments);
        std::string name = command->text;
        // The reply may come from another thread, so recording and answering are posted to the
        // main loop. Replies and channel messages use the same queue at the same priority.
        call.reply.resolve = [this, serial, call_id, name](const json::Json& value) {
            on_main([this, serial, call_id, name, value] {
                record_test_call(name, true, value);
                answer(serial, call_id, true, value);
            });
        };
        call.reply.reject = [this, serial, call_id, name](const json::Json& value) {
            on_main([this, serial, call_id, name, value] {
                record_test_call(name, false, value);
                answer(serial, call_id, false, value);
            });
        };
        // Recognises channel arguments by their prefix: "__CHANNEL__:7" yields a channel with the
        // id "7". For other values it returns false and leaves `out` untouched. Each event sent on
        // the channel is posted, and is dropped if the window has closed by then.
        call.channels = [this, serial](const json::Node* value, ipc::Channel& out) {
            static const std::string prefix = "__CHANNEL__:";
            if (!value || !value->is_string() || value->text.rfind(prefix, 0) != 0) return false;
            std::string channel_id = value->text.substr(prefix.size());
            out = ipc::Channel([this, serial, channel_id](const json::Json& event) {
                on_main([this, serial, channel_id, event] {
                    if (ShellWindow* target = find(serial)) {
                        evaluate(*target, "window.__pagoraIpc&&window.__pagoraIpc.channel(" + js_value(channel_id) +
                                              "," + js_value(event) + ")");
                    }
                });
            });
            return true;
        };
        app_->dispatcher->dispatch_or_reject(std::move(call));
    }

    void emit(const json::Node& message) {
        const json::Node* name = message.find("event");
        if (!name || !name->is_string() || name->text.empty()) return;
        const json::Node* payload = message.find("payload");
        // A missing payload is sent as JSON null. The event goes to the bus, not directly to
        // pages; the subscription made in start() carries events on to the windows.
        app_->events.emit(name->text, payload ? json::to_json_value(*payload) : json::Json());
    }

    /// Window, dialog, clipboard and outside-opening calls; answered like commands. Runs after the
    /// message handler returned, since dialogs wait for the author.
    void shell(ShellWindow& window, const json::Node& message) {
        const json::Node* id = message.find("id");
        const json::Node* op = message.find("op");
        if (!id || !op || !op->is_string()) return;
        json::Json call_id = json::to_json_value(*id);
        const json::Node* args_node = message.find("args");
        // Arguments that are missing or no object become an empty object, so the lookups in
        // run_shell_op always have one to search.
        json::Json args = args_node && args_node->is_object() ? json::to_json_value(*args_node) : json::Json::object();
        std::uint64_t serial = window.serial;
        std::string name = op->text;
        on_main([this, serial, call_id, name, args] {
            // The window may have closed between the message and this turn of the loop.
            ShellWindow* caller = find(serial);
            if (!caller) return;
            try {
                json::Json value = run_shell_op(*caller, name, args);
                record_test_call("shell:" + name, true, value);
                // Uses the serial and not `caller`: a dialog runs the main loop while it waits,
                // and the calling window can be destroyed in that time.
                answer(serial, call_id, true, value);
            } catch (const std::exception& error) {
                record_test_call("shell:" + name, false, std::string(error.what()));
                answer(serial, call_id, false, std::string(error.what()));
            }
        });
    }

    // An empty fallback marks the argument as required: a missing or non-text value then throws.
    // An empty text sent by the page counts as present and is returned as it is.
    static std::string text_arg(const json::Json& args, const char* key, const std::string& fallback = "") {
        auto it = args.find(key);
        if (it != args.end() && it->is_string()) return it->get<std::string>();
        if (!fallback.empty()) return fallback;
        throw std::runtime_error(std::string("missing text `") + key + "`");
    }

    // Fractions are cut off, so 1280.7 gives 1280; a number written as text, such as "1280", is
    // not converted and yields the fallback.
    static int number_arg(const json::Json& args, const char* key, int fallback) {
        auto it = args.find(key);
        return it != args.end() && it->is_number() ? static_cast<int>(it->get<double>()) : fallback;
    }

    // Without a textual label the call is about the window it came from. A label that no window
    // bears throws, and does not fall back to the caller.
    ShellWindow& target_window(ShellWindow& caller, const json::Json& args) {
        auto it = args.find("label");
        if (it == args.end() || !it->is_string()) return caller;
        ShellWindow* window = find(it->get<std::string>());
        if (!window) throw std::runtime_error("no window labelled `" + it->get<std::string>() + "`");
        return *window;
    }

    // Carries out one shell call on the main thread. Operations without a result return null,
    // which reaches the page as a successful answer, and exceptions reach it as a rejection.
    json::Json run_shell_op(ShellWindow& caller, const std::string& op, const json::Json& args) {
        GtkWindow* parent = GTK_WINDOW(caller.window);
        if (op == "window_create") {
            WindowOptions options;
            options.label = text_arg(args, "label");
            options.url = text_arg(args, "url", "index.html");
            if (options.url.find("://") != std::string::npos || options.url.rfind("/", 0) == 0) {
                throw std::runtime_error("a window shows a page of the interface, not " + options.url);
            }
            options.title = text_arg(args, "title", "Pagora");
            options.width = number_arg(args, "width", 1280);
            options.height = number_arg(args, "height", 800);
            options.min_width = number_arg(args, "minWidth", 960);
            options.min_height = number_arg(args, "minHeight", 600);
            // Resizable is the default and only an explicit false turns it off; centring needs an
            // explicit true. The contains() checks come first because indexing constant JSON
            // requires the key to exist.
            options.resizable = !args.contains("resizable") || args["resizable"] != false;
            options.center = args.contains("center") && args["center"] == true;
            // An empty theme makes create_window leave the program-wide preference as it is.
            options.theme = args.contains("theme") && args["theme"].is_string() ? args["theme"].get<std::string>() : "";
            options.background_color = text_arg(args, "backgroundColor", "#1a1b26");
            create_window(options);
            return nullptr;
        }
        if (op == "window_labels") {
            json::Json labels = json::Json::array();
            for (auto& [serial, window] : windows_) labels.push_back(window->label);
            return labels;
        }
        if (op == "window_focus") {
            gtk_window_present(GTK_WINDOW(target_window(caller, args).window));
            return nullptr;
        }
        if (op == "window_close") {
            // Asks for closing as the window's close button does; the entry in windows_ goes when
            // the widget is destroyed.
            gtk_window_close(GTK_WINDOW(target_window(caller, args).window));
            return nullptr;
        }
        if (op == "window_set_title") {
            gtk_window_set_title(GTK_WINDOW(target_window(caller, args).window), text_arg(args, "title").c_str());
            return nullptr;
        }
        if (op == "window_set_theme") {
            // Called for its check alone: an unknown label is rejected, but the theme itself
            // applies to the whole program.
            target_window(caller, args);
            set_theme(text_arg(args, "theme"));
            return nullptr;
        }
        if (op == "window_set_background") {
            set_background(target_window(caller, args), text_arg(args, "color"));
            return nullptr;
        }
        if (op == "dialog_message") {
            dialogs_->message(parent, text_arg(args, "title", "Pagora"), text_arg(args, "message"),
                              text_arg(args, "kind", "info"));
            return nullptr;
        }
        if (op == "dialog_confirm") {
            return dialogs_->confirm(parent, text_arg(args, "title", "Pagora"), text_arg(args, "message"),
                                     text_arg(args, "okLabel", "OK"), text_arg(args, "cancelLabel", "Cancel"));
        }
        if (op == "dialog_open") return dialogs_->open(parent, args);
        if (op == "dialog_save") return dialogs_->save(parent, args);
        if (op == "clipboard_write") {
            std::string text = text_arg(args, "text");
            // The length is in bytes, which is what GTK expects, not in characters.
            gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
            return nullptr;
        }
        if (op == "clipboard_read") {
            // Waits for the clipboard's owner and runs the main loop meanwhile. A clipboard
            // without text gives null, which the page receives as JSON null.
            gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
            json::Json value = text ? json::Json(std::string(text)) : json::Json();
            g_free(text);
            return value;
        }
        if (op == "open_url") {
            open_address(text_arg(args, "url"));
            return nullptr;
        }
        if (op == "open_path") {
            open_path(text_arg(args, "path"));
            return nullptr;
        }
        throw std::runtime_error("unknown shell call " + op);
    }

    /// Pages of the interface only; outside addresses go to the system's browser.
    static gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        // Other decisions, such as those about responses, go back to WebKit's default handling
        // with FALSE. TRUE means the decision was made here, whether the address was used or
        // ignored.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string address = uri ? uri : "";
        bool ours = address.rfind(app_origin, 0) == 0 || address == "about:blank";
        // An interface address that asks for a new window is not used either: it falls through and
        // is ignored, and since it is ours it is not sent to the browser. Windows are made through
        // the "window_create" call.
        if (ours && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        webkit_policy_decision_ignore(decision);
        // A script or redirect without a user's click or key press cannot open the browser; its
        // address is just ignored.
        if (!ours && webkit_navigation_action_is_user_gesture(action)) {
            try {
                open_address(address);
            } catch (const std::exception& error) {
                spdlog::warn("Refused to open {}: {}", address, error.what());
            }
        }
        return TRUE;
    }

    /// "pagora://asset/<escaped absolute path>": a file of the application-data folder (covers, images),
    /// for pages of the interface only.
    static bool serve_data_file(WebKitURISchemeRequest* request, const std::string& uri) {
        static const std::string prefix = "pagora://asset/";
        // False passes the request on to serve_asset. From here on the request is finished in this
        // function, so the result is true even when the file is refused.
        if (uri.rfind(prefix, 0) != 0) return false;
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        const gchar* page = view ? webkit_web_view_get_uri(view) : nullptr;
        gchar* decoded = g_uri_unescape_string(uri.substr(prefix.size()).c_str(), nullptr);
        std::optional<fs::path> file;
        // Unescaping gives null for a malformed escape. The page that asks must be one of the
        // interface, and asset_in_scope decides on the path; a failed check leaves `file` empty.
        if (decoded && page && g_str_has_prefix(page, app_origin)) file = asset_in_scope(decoded);
        g_free(decoded);
        GFile* handle = file ? g_file_new_for_path(file->c_str()) : nullptr;
        GFileInputStream* stream = handle ? g_file_read(handle, nullptr, nullptr) : nullptr;
        if (handle) g_object_unref(handle);
        // One test covers a refused path, a missing file and an unreadable one, so the page gets
        // the same not-found answer in each case.
        if (!stream) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri.c_str());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return true;
        }
        std::error_code size_error;
        auto size = fs::file_size(*file, size_error);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), size_error ? -1 : static_cast<gint64>(size));
        webkit_uri_scheme_response_set_content_type(response, asset_mime_type(*file));
        webkit_uri_scheme_request_finish_with_response(request, response);
        // The request holds its own references to what it still has to send, so those from
        // creation are released here.
        g_object_unref(response);
        g_object_unref(stream);
        return true;
    }

    // Finishes a request for the scheme. Data files are tried first; otherwise the address must
    // begin with app_origin and the path is looked up among the embedded assets. An address with
    // another host ends as not found.
    static void serve_asset(WebKitURISchemeRequest* request) {
        std::string uri = webkit_uri_scheme_request_get_uri(request);
        if (serve_data_file(request, uri)) return;
        const ui::Asset* asset = nullptr;
        if (uri.rfind(app_origin, 0) == 0) {
            std::string path = webkit_uri_scheme_request_get_path(request);
            if (path.empty() || path == "/") path = "/index.html";
            asset = ui::find_asset(path);
            // A path without a dot is taken for a route that the interface resolves itself:
            // "/library/42" gets index.html, while a missing "/style.css" stays an error.
            if (!asset && path.find('.') == std::string::npos) asset = ui::find_asset("/index.html");
        }
        if (!asset) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri.c_str());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        // No copy is made and no free function is given, so the asset's bytes must outlive the
        // stream.
        GInputStream* stream = g_memory_input_stream_new_from_data(asset->data, static_cast<gssize>(asset->size), nullptr);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->size));
        std::string mime(asset->mime);
        webkit_uri_scheme_response_set_content_type(response, mime.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        // No page of another origin inside ours: frames could otherwise reach the message handler.
        soup_message_headers_append(headers, "Content-Security-Policy", "frame-src 'self'; object-src 'none'; base-uri 'self'");
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        // The response takes ownership of the headers, which is why they are not freed below.
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
    }

    // Shows a page's alert and confirm through the program's dialogs. The confirm answer has to be
    // set on the dialog before this returns TRUE, so the call waits for it. Prompts and other
    // kinds return FALSE and are left to WebKit.
    gboolean on_script_dialog(std::uint64_t serial, WebKitScriptDialog* dialog) {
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

    // --- the menu ---------------------------------------------------------------------------------

    void on_menu_item(const std::string& id) {
        handle_menu_event(id, app_->events, [this](const std::string& title, const std::string& text) {
            GtkWindow* parent = gtk_application_get_active_window(gtk_app_);
            dialogs_->message(parent, title, text, "info");
        });
    }

    // Standard items act on the active window. If the active GTK window is not in windows_, or
    // there is none, nothing happens.
    void on_standard_item(const std::string& id) {
        GtkWindow* active = gtk_application_get_active_window(gtk_app_);
        ShellWindow* window = nullptr;
        for (auto& [serial, candidate] : windows_) {
            if (GTK_WINDOW(candidate->window) == active) window = candidate.get();
        }
        if (!window) return;
        if (id == "minimize") gtk_window_iconify(active);
        else if (id == "close-window") gtk_window_close(active);
        else {
            // Editing items become WebKit commands, which act on whatever has the focus in the
            // page. An id outside this table is ignored.
            static const std::map<std::string, const char*> commands{
                {"undo", WEBKIT_EDITING_COMMAND_UNDO}, {"redo", WEBKIT_EDITING_COMMAND_REDO},
                {"cut", WEBKIT_EDITING_COMMAND_CUT}, {"copy", WEBKIT_EDITING_COMMAND_COPY},
                {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL}};
            auto it = commands.find(id);
            if (it != commands.end()) webkit_web_view_execute_editing_command(window->view, it->second);
        }
    }

    // --- test hooks: only with $PAGORA_TEST_DUMP naming a folder ------------------------------------

    void write_test_file(const std::string& name, const std::string& text) {
        std::ofstream(fs::path(test_dir_) / name, std::ios::binary) << text;
    }

    // Posted, so the file shows the menu after the current work has finished. It describes the bar
    // of "main" and writes nothing if that window is gone.
    void dump_menu_soon() {
        if (test_dir_.empty()) return;
        on_main([this] {
            if (ShellWindow* window = main_window()) write_test_file("menu.json", json::dump_pretty(MenuBar::describe(window->menubar)));
        });
    }

    void on_loaded(std::uint64_t serial) {
        ShellWindow* window = find(serial);
        // The flag belongs to the window and is set on its first finished load, so a reload does
        // not run the probe script again.
        if (!window || window->loaded_once) return;
        window->loaded_once = true;
        if (test_dir_.empty()) return;
        // The probe drives "main"; every other window gets the window probe, when the test gave one.
        std::ifstream probe(fs::path(test_dir_) / (window->label == "main" ? "probe.js" : "window-probe.js"));
        if (!probe) return;
        std::stringstream script;
        script << probe.rdbuf();
        evaluate(*window, script.str());
    }

    // Appends one JSON line per finished call. The file is opened and closed for each line, so a
    // reader sees the line as soon as this returns.
    void record_test_call(const std::string& command, bool ok, const json::Json& value) {
        if (test_dir_.empty()) return;
        json::Json line = {{"command", command}, {"ok", ok}, {"value", value}};
        // Answers such as the settings carry credentials: a dump shows them masked.
        std::ofstream(fs::path(test_dir_) / "calls.jsonl", std::ios::app) << logging::mask_secrets(json::dump(line)) << '\n';
    }

    void record_test_event(const std::string& name, const json::Json& payload) {
        // Log events still reach the pages but are not recorded.
        if (name == "log://log") return;
        json::Json line = {{"event", name}, {"payload", payload}};
        std::ofstream(fs::path(test_dir_) / "events.jsonl", std::ios::app) << logging::mask_secrets(json::dump(line)) << '\n';
        if (name == "pagora-test://capture" && payload.is_object() && payload.contains("name")) {
            std::string shot = payload["name"].get<std::string>();
            // The picture is taken 800 ms later, in another turn of the loop, when the payload is
            // gone. The name therefore travels as a heap copy that the destroy callback deletes.
            g_timeout_add_full(G_PRIORITY_DEFAULT, 800, [](gpointer data) -> gboolean {
                auto* name = static_cast<std::string*>(data);
                instance_->capture(*name);
                return G_SOURCE_REMOVE;
            }, new std::string(shot), [](gpointer data) { delete static_cast<std::string*>(data); });
        } else if (name == "pagora-test://menu") {
            // As a click or a shortcut does: through the item's action, which does nothing while disabled.
            if (payload.is_string()) g_action_group_activate_action(G_ACTION_GROUP(gtk_app_), payload.get<std::string>().c_str(), nullptr);
        } else if (name == "pagora-test://resize" && payload.is_object()) {
            // A size below the window's limits: GTK keeps to them, as a window manager does.
            if (ShellWindow* window = main_window()) {
                gtk_window_resize(GTK_WINDOW(window->window), payload.value("width", 0), payload.value("height", 0));
            }
        } else if (name == "pagora-test://quit") {
            // Closing can lead to entries leaving windows_, so the windows are collected before
            // the first one is closed. When the last is gone, g_application_run returns.
            std::vector<GtkWindow*> open;
            for (auto& [serial, window] : windows_) open.push_back(GTK_WINDOW(window->window));
            for (GtkWindow* window : open) gtk_window_close(window);
        }
    }

    // Writes the menu, then the picture, then an empty ".done" file. That file comes last, so
    // whoever waits for it finds the others already written; it is written even if no picture
    // could be taken.
    void capture(const std::string& name) {
        ShellWindow* window = main_window();
        if (!window) return;
        write_test_file(name + ".menu.json", json::dump_pretty(MenuBar::describe(window->menubar)));
        GdkWindow* surface = gtk_widget_get_window(window->window);
        int width = gdk_window_get_width(surface);
        int height = gdk_window_get_height(surface);
        GdkPixbuf* pixels = gdk_pixbuf_get_from_window(surface, 0, 0, width, height);
        if (pixels) {
            std::string path = (fs::path(test_dir_) / (name + ".png")).string();
            gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
            g_object_unref(pixels);
        }
        write_test_file(name + ".done", "");
        deliver_event("pagora-test://captured", name);
    }

public:
    // Lets signal handlers without a pointer to the object find it. run_desktop sets it for the
    // length of run(), and it does not own the object.
    static Desktop* instance_;

private:
    std::vector<std::string> arguments_;
    std::unique_ptr<Application> app_;
    GtkApplication* gtk_app_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    std::unique_ptr<MenuBar> menu_;
    std::unique_ptr<Dialogs> dialogs_;
    // Keyed by serial. As serials only grow, going through the map visits windows in the order
    // they were created, which is also the order "window_labels" reports.
    std::map<std::uint64_t, std::unique_ptr<ShellWindow>> windows_;
    // Starts at 1 and is not taken back when a window closes, so a late reply cannot reach a newer
    // window by mistake.
    std::uint64_t next_serial_ = 1;
    std::string test_dir_;
    bool started_ = false;
    int exit_status_ = 0;
};

Desktop* Desktop::instance_ = nullptr;

}  // namespace

bool display_available() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset. If either names a display, gtk_init_check tries to open
    // it and returns false on failure, where gtk_init would end the process.
    if (!(x11 && *x11) && !(wayland && *wayland)) return false;
    return gtk_init_check(nullptr, nullptr);
}

int run_desktop(int argc, char** argv) {
    // A full copy, program name included, which the setup hook receives later; argc and argv
    // themselves go to GTK.
    std::vector<std::string> arguments(argv, argv + argc);
    Desktop desktop(std::move(arguments));
    // Must be set before run(), because handlers connected while it runs use it. It is cleared
    // before `desktop` is destroyed, so it does not point to a dead object.
    Desktop::instance_ = &desktop;
    int status = desktop.run(argc, argv);
    Desktop::instance_ = nullptr;
    return status;
}

}  // namespace pagora::platform
