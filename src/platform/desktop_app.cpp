// The Desktop's main loop, its window registry, the close flush and the stop signals; its start-up is in
// desktop_startup.cpp, a window's making and its signals in desktop_windows.cpp, what a page does and hears
// (drops, dialogs, scripts, the menu's items) in desktop_page_events.cpp; the page bridge, the dialogs, the
// menu bar and the scheme have files of their own.
#include "platform/desktop_app.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <glib-unix.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/test_hooks.h"

using pagora::app::build_application;

namespace pagora::platform {

namespace fs = std::filesystem;

// Queues the work for GLib's default main loop and returns at once, so the function is copied to
// the heap to outlive this call. The source's destroy notify deletes it, which frees it even when
// the source goes away before running. The default priority keeps it from waiting behind redraws,
// as idle priority would.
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

/// How long a closing window waits for its page to write its pending saves.
constexpr guint page_flush_bound_ms = 5000;

/// Asks the page to write its pending saves; true when it took the request (it answers later).
constexpr const char* flush_request_script =
    "(function(){var b=window.__pagoraIpc;return !!(b&&b.closeRequested&&b.closeRequested());})()";

}  // namespace

Desktop* Desktop::current_ = nullptr;

Desktop::Desktop(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
    // `app_` comes first because the hooks receive this object while it is still being built;
    // `gtk_app_` is still null at that point.
    app_ = build_application(false);
    test_ = TestHooks::from_environment(*this);
}

// Defined here because the header only forward-declares `TestHooks`, and `unique_ptr` needs the
// complete type to delete it.
Desktop::~Desktop() = default;

int Desktop::run(int argc, char** argv) {
    std::string id = "app.pagora";
    // A separate data folder is a separate program instance.
    if (const char* data = std::getenv("PAGORA_DATA_DIR"); data && *data) {
        // The path is made absolute first, so a relative and an absolute spelling of one folder
        // can share an id. The ".data" prefix also keeps the id's last part from starting with a
        // digit, which GApplication does not accept.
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
        // The source stays installed so that a second signal can still reach `on_stop_signal`.
        return G_SOURCE_CONTINUE;
    };
    guint term_source = g_unix_signal_add(SIGTERM, on_signal, this);
    guint interrupt_source = g_unix_signal_add(SIGINT, on_signal, this);
    int status = g_application_run(G_APPLICATION(gtk_app_.get()), argc, argv);
    g_source_remove(term_source);
    g_source_remove(interrupt_source);
    // Windows still registered when the loop ends may have a flush timer pending; zero marks that
    // none is left to remove.
    for (auto& [serial, window] : windows_) {
        if (window->flush_timer) g_source_remove(window->flush_timer);
        window->flush_timer = 0;
    }
    current_ = nullptr;
    menu_.reset();
    gtk_app_.reset();
    // A failure reported by GTK wins: status 1 with `exit_status_` 0 answers 1, and status 0 with
    // `exit_status_` 3 answers 3.
    return status != 0 ? status : exit_status_;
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
    // The windows are gathered first so that the closing loop does not depend on `windows_`
    // staying unchanged.
    std::vector<GtkWindow*> open;
    for (auto& [serial, window] : windows_) open.push_back(GTK_WINDOW(window->window));
    for (GtkWindow* window : open) gtk_window_close(window);
}

void Desktop::on_stop_signal() {
    // With no window open there is no close to wait for, so the loop is ended directly.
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
    // Serials are kept rather than pointers: `finish_close` looks each one up again and skips a
    // window that has gone.
    std::vector<std::uint64_t> open;
    for (auto& [serial, window] : windows_) open.push_back(serial);
    for (std::uint64_t serial : open) finish_close(serial);
}

// False lets the close go on, true holds it while the page writes. A held close ends in one of
// three ways: the page answers through `on_flush_answer`, the timer runs out, or the script
// reports that the page did not take the request.
bool Desktop::on_delete(std::uint64_t serial) {
    ShellWindow* window = find(serial);
    if (!window || window->may_close) return false;
    // A repeated request during the wait is absorbed, so there is never a second timer or script
    // for the same flush.
    if (window->flushing) return true;
    // A page that never loaded holds nothing unsaved.
    if (!window->loaded_once) return false;
    window->flushing = true;
    // The callbacks carry the serial, not the window's pointer, because the window may be gone
    // when they run; each looks it up again.
    window->flush_timer = g_timeout_add(page_flush_bound_ms, +[](gpointer data) -> gboolean {
        Desktop* desktop = Desktop::current();
        std::uint64_t serial = GPOINTER_TO_UINT(data);
        if (ShellWindow* waiting = desktop ? desktop->find(serial) : nullptr) {
            // Returning `G_SOURCE_REMOVE` already ends this source, so the id is cleared before
            // `finish_close` could remove it a second time.
            waiting->flush_timer = 0;
            spdlog::error(fmt::format("Closing the window \"{}\": its page did not write its pending saves within {} ms",
                                      waiting->label, page_flush_bound_ms));
            desktop->finish_close(serial);
        }
        return G_SOURCE_REMOVE;
    }, GUINT_TO_POINTER(static_cast<guint>(serial)));
    webkit_web_view_evaluate_javascript(
        window->view, flush_request_script, -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
            // A script that failed gives no value and counts as not taken, so the window closes
            // without waiting out the timer.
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
    // An answer that comes after the wait was settled, for example by the timer, is ignored.
    if (!window || !window->flushing) return;
    if (ok) {
        finish_close(serial);
        return;
    }
    // A failed save puts the window back to its state before the request, so the next close asks
    // the page again. Clearing `stopping_` makes the next signal a first one, which waits for the
    // pages instead of forcing them shut.
    if (window->flush_timer) g_source_remove(window->flush_timer);
    window->flush_timer = 0;
    window->flushing = false;
    stopping_ = false;
    spdlog::warn(fmt::format("The window \"{}\" stays open: a pending save failed: {}", window->label, failure));
}

void Desktop::finish_close(std::uint64_t serial) {
    ShellWindow* window = find(serial);
    if (!window) return;
    if (window->flush_timer) g_source_remove(window->flush_timer);
    window->flush_timer = 0;
    window->flushing = false;
    window->may_close = true;
    // Destroying comes last, after the timer is gone and the flags are set, because `window` may
    // no longer be valid afterwards.
    gtk_widget_destroy(window->window);
}

// --- the program ---------------------------------------------------------------------------------

int run_desktop(int argc, char** argv) {
    Desktop desktop(std::vector<std::string>(argv, argv + argc));
    return desktop.run(argc, argv);
}

}  // namespace pagora::platform
