/// The desktop program: one GTK application with its windows by label, each a WebKitGTK view on the
/// embedded interface, and the way back end events and answers reach their pages.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/folder_holder.h"
#include "platform/shell.h"

namespace pagora::platform {

class TestHooks;

class Desktop {
public:
    explicit Desktop(std::vector<std::string> arguments);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    /// Runs until the last window closes; answers the exit status.
    int run(int argc, char** argv);
    /// The running program, for GTK's callbacks; null outside `run`.
    static Desktop* current() { return current_; }

    ipc::Application& app() { return *app_; }
    Dialogs& dialogs() { return *dialogs_; }
    GtkApplication* gtk_app() { return gtk_app_.get(); }
    /// The test hooks; null unless $PAGORA_TEST_DUMP names a folder.
    TestHooks* test_hooks() { return test_.get(); }

    // --- windows ---------------------------------------------------------------------------------
    ShellWindow* find(std::uint64_t serial);
    ShellWindow* find(const std::string& label);
    ShellWindow* main_window() { return find(std::string("main")); }
    /// The window the author works in now, null when none of ours is active.
    ShellWindow* active_window();
    /// The labels of the open windows, in the order they opened.
    std::vector<std::string> labels() const;
    ShellWindow& create_window(const WindowOptions& options);
    void set_background(ShellWindow& window, const std::string& colour);
    /// GTK has one theme preference for the whole program; every window follows it.
    static void set_theme(const std::string& theme);
    /// Closes every window as the author would, one by one.
    void close_all();
    /// The page's answer to the request to write its pending saves before its window closes: the window
    /// closes when they were written, and stays open when they failed (the page shows why).
    void on_flush_answer(std::uint64_t serial, bool ok, const std::string& failure);

    // --- pages -----------------------------------------------------------------------------------
    /// Runs a script in a window's page.
    void evaluate(ShellWindow& window, const std::string& script);
    /// Sends an application event to every page.
    void deliver_event(const std::string& name, const json::Json& payload);
    /// Answers a page's call, when its window is still open, with the answer's JSON text.
    void answer(std::uint64_t serial, const json::Json& id, bool ok, const std::string& value_text);

private:
    int on_command_line(GApplicationCommandLine* line);
    void start();
    void hand_over(GApplicationCommandLine* line);
    void install_menu();
    void attach_menubar(ShellWindow& window);
    void connect_view(ShellWindow& window);
    void on_loaded(std::uint64_t serial);
    void on_file_drop(std::uint64_t serial, int x, int y, GtkSelectionData* data);
    void on_drag_motion(std::uint64_t serial, GdkDragContext* context);
    void on_drag_leave(std::uint64_t serial);
    void on_drop(std::uint64_t serial);
    /// Sends the page the "drag-drop" event: "over", "leave" or "drop" with the dropped paths.
    void send_drag_drop(ShellWindow& window, const char* type, const std::vector<std::string>& paths);
    gboolean on_script_dialog(std::uint64_t serial, WebKitScriptDialog* dialog);
    void on_menu_item(const std::string& id);
    void on_standard_item(const std::string& id);
    /// A request to close a window (its close button, a menu item, the page, a signal): the page writes
    /// its pending saves first. Answers whether the close waits.
    bool on_delete(std::uint64_t serial);
    /// Closes the window for good, without asking its page again.
    void finish_close(std::uint64_t serial);
    /// SIGTERM or SIGINT: every window closes as the author would; a second signal closes them at once.
    void on_stop_signal();

    static Desktop* current_;

    std::vector<std::string> arguments_;
    std::unique_ptr<ipc::Application> app_;
    std::unique_ptr<TestHooks> test_;
    GObjectPtr<GtkApplication> gtk_app_;
    GObjectPtr<WebKitWebContext> context_;
    std::unique_ptr<MenuBar> menu_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<app::FolderHolder> holder_;
    std::map<std::uint64_t, std::unique_ptr<ShellWindow>> windows_;
    std::uint64_t next_serial_ = 1;
    bool started_ = false;
    bool stopping_ = false;
    int exit_status_ = 0;
};

}  // namespace pagora::platform
