// The Desktop's start-up: the first launch opens the main window and runs the start-up work, a second
// launch hands its project files over; and the native menu once the start-up work has built it.
#include "platform/desktop_app.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "app/folder_holder.h"
#include "app/managed_states.h"
#include "app/native_menu.h"
#include "app/setup_hook.h"
#include "files/app_paths.h"
#include "json/record.h"
#include "platform/app_scheme.h"
#include "platform/test_hooks.h"

using pagora::app::ProjectMenuItems;
using pagora::app::ScriptedDialogs;
using pagora::app::is_project_file_argument;
using pagora::app::project_menu_item_ids;
using pagora::app::run_setup_hook;
using pagora::files::app_data_dir;

namespace pagora::platform {

namespace fs = std::filesystem;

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
    // A `pagora serve` on the same data folder keeps it; this program then ends, naming it.
    try {
        holder_ = app::FolderHolder::take(app_data_dir(), "the Pagora desktop program");
    } catch (const app::FolderHeld&) {
        throw;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pagora: the data folder is not held: %s\n", error.what());
    }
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

}  // namespace pagora::platform
