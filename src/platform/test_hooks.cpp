#include "platform/test_hooks.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/logging.h"
#include "json/record.h"
#include "platform/desktop_app.h"

namespace pagora::platform {

namespace fs = std::filesystem;

namespace {

/// Frames the window draws after a screenshot is asked for: the first may have started before the
/// request, so the second is the one that shows what the page had painted.
constexpr int frames_before_capture = 2;

struct PendingCapture {
    TestHooks* hooks;
    std::string name;
    GtkWidget* window;
    gulong handler = 0;
    int frames_left = frames_before_capture;
};

}  // namespace

TestHooks::TestHooks(Desktop& desktop, fs::path folder) : desktop_(desktop), folder_(std::move(folder)) {}

std::unique_ptr<TestHooks> TestHooks::from_environment(Desktop& desktop) {
    const char* dump = std::getenv("PAGORA_TEST_DUMP");
    if (!dump || !*dump) return nullptr;
    return std::make_unique<TestHooks>(desktop, dump);
}

void TestHooks::write_file(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
}

void TestHooks::append_line(const std::string& name, const json::Json& line) {
    // Answers such as the settings carry credentials: a dump shows them masked.
    std::ofstream(folder_ / name, std::ios::app) << logging::mask_secrets(json::dump(line)) << '\n';
}

void TestHooks::page_loaded(ShellWindow& window) {
    // The probe drives "main"; every other window gets the window probe, when the test gave one.
    std::ifstream probe(folder_ / (window.label == "main" ? "probe.js" : "window-probe.js"));
    if (!probe) return;
    std::stringstream script;
    script << probe.rdbuf();
    desktop_.evaluate(window, script.str());
}

void TestHooks::menu_changed() {
    on_main([this] {
        if (ShellWindow* window = desktop_.main_window()) {
            write_file("menu.json", json::dump_pretty(MenuBar::describe(window->menubar)));
        }
    });
}

void TestHooks::project_item_switched(const std::string& id, bool enabled) {
    desktop_.deliver_event("pagora-test://project-item", {{"id", id}, {"enabled", enabled}});
}

void TestHooks::navigation_refused(const std::string& address) {
    desktop_.deliver_event("pagora-test://navigation-refused", address);
}

void TestHooks::call_answered(const std::string& command, bool ok, const std::string& value_text) {
    // {"command": …, "ok": …, "value": …}, the answer's text put in as it is.
    std::string line = "{\"command\":" + json::dump(command) + ",\"ok\":" + (ok ? "true" : "false") +
                       ",\"value\":" + value_text + "}";
    std::ofstream(folder_ / "calls.jsonl", std::ios::app) << logging::mask_secrets(line) << '\n';
}

void TestHooks::event_delivered(const std::string& name, const json::Json& payload) {
    if (name == "log://log") return;
    append_line("events.jsonl", {{"event", name}, {"payload", payload}});
    if (name == "pagora-test://capture" && payload.is_object() && payload.contains("name")) {
        capture_after_paint(payload["name"].get<std::string>());
    } else if (name == "pagora-test://menu") {
        // As a click or a shortcut does: through the item's action, which does nothing while disabled.
        if (payload.is_string()) {
            g_action_group_activate_action(G_ACTION_GROUP(desktop_.gtk_app()), payload.get<std::string>().c_str(), nullptr);
        }
    } else if (name == "pagora-test://resize" && payload.is_object()) {
        // A size below the window's limits: GTK keeps to them, as a window manager does.
        if (ShellWindow* window = desktop_.main_window()) {
            gtk_window_resize(GTK_WINDOW(window->window), payload.value("width", 0), payload.value("height", 0));
        }
    } else if (name == "pagora-test://key" && payload.is_string()) {
        press_key(payload.get<std::string>());
    } else if (name == "pagora-test://quit") {
        desktop_.close_all();
    }
}

/// A key pressed and released in the window "main", as the display would deliver it: GTK offers it to
/// the application's shortcuts first, then to the focused web view.
void TestHooks::press_key(const std::string& accelerator) {
    ShellWindow* window = desktop_.main_window();
    GdkWindow* surface = window ? gtk_widget_get_window(window->window) : nullptr;
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
    if (!surface || !keyval) return;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    GdkDisplay* display = gdk_window_get_display(surface);
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(surface));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = modifiers;
        event->key.keyval = keyval;
        event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
        event->key.group = count > 0 ? static_cast<guint8>(keys[0].group) : 0;
        gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    g_free(keys);
}

/// The page asks once it has painted; the screenshot waits until the window has drawn that.
void TestHooks::capture_after_paint(const std::string& name) {
    ShellWindow* window = desktop_.main_window();
    GdkFrameClock* clock = window ? gtk_widget_get_frame_clock(window->window) : nullptr;
    if (!clock) {
        capture(name);
        return;
    }
    auto* pending = new PendingCapture{this, name, window->window};
    pending->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
        auto* pending = static_cast<PendingCapture*>(data);
        if (--pending->frames_left > 0) {
            gtk_widget_queue_draw(pending->window);
            return;
        }
        g_signal_handler_disconnect(clock, pending->handler);
        on_main([hooks = pending->hooks, name = pending->name] { hooks->capture(name); });
        delete pending;
    }), pending);
    gtk_widget_queue_draw(window->window);
}

void TestHooks::capture(const std::string& name) {
    ShellWindow* window = desktop_.main_window();
    if (!window) return;
    write_file(name + ".menu.json", json::dump_pretty(MenuBar::describe(window->menubar)));
    GdkWindow* surface = gtk_widget_get_window(window->window);
    int width = gdk_window_get_width(surface);
    int height = gdk_window_get_height(surface);
    if (GObjectPtr<GdkPixbuf> pixels{gdk_pixbuf_get_from_window(surface, 0, 0, width, height)}) {
        std::string path = (folder_ / (name + ".png")).string();
        gdk_pixbuf_save(pixels.get(), path.c_str(), "png", nullptr, nullptr);
    }
    write_file(name + ".done", "");
    desktop_.deliver_event("pagora-test://captured", name);
}

}  // namespace pagora::platform
