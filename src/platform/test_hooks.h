/// What the desktop test drives and reads, on only when $PAGORA_TEST_DUMP names a folder: the probe
/// scripts run in the pages, every answered call and delivered event is written to that folder, and
/// "pagora-test://" events click menu items, press keys, resize the window, take screenshots and quit.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/shell.h"

namespace pagora::platform {

class Desktop;

class TestHooks {
public:
    TestHooks(Desktop& desktop, std::filesystem::path folder);
    /// The hooks for $PAGORA_TEST_DUMP; null when it is not set.
    static std::unique_ptr<TestHooks> from_environment(Desktop& desktop);

    /// A window's first page finished loading: it gets its probe, when the test wrote one.
    void page_loaded(ShellWindow& window);
    /// The menu changed: "menu.json" is written again once the change has reached the widgets.
    void menu_changed();
    /// One of the six project items was switched.
    void project_item_switched(const std::string& id, bool enabled);
    /// A navigation of a page was refused.
    void navigation_refused(const std::string& address);
    /// A page's call or shell operation was answered, with the answer's JSON text.
    void call_answered(const std::string& command, bool ok, const std::string& value_text);
    /// An event reached the pages; "pagora-test://" events are acted on.
    void event_delivered(const std::string& name, const json::Json& payload);

private:
    void write_file(const std::string& name, const std::string& text);
    void append_line(const std::string& name, const json::Json& line);
    void capture_after_paint(const std::string& name);
    void press_key(const std::string& accelerator);
    void capture(const std::string& name);

    Desktop& desktop_;
    std::filesystem::path folder_;
};

}  // namespace pagora::platform
