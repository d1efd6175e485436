/*
 * Runs the application's setup hook against a scratch data folder, then checks the native menu
 * table and its click handler. In the setup test, paths from the command line go into managed
 * state and come back through a command, while log lines and project changes arrive as events on
 * the application's bus. That test touches process-wide state (PAGORA_DATA_DIR, the logger and the
 * project change listener) and resets it before it ends. The menu tests need no application, just
 * the menu table and a bare EventBus.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/library_instances.h"
#include "app/application.h"
#include "app/managed_states.h"
#include "app/native_menu.h"
#include "app/setup_hook.h"
#include "setup_hook_fixture.h"
#include "base/logging.h"
#include "json/record.h"
#include "tools/project_changes.h"

using pagora::app::MenuEntryKind;
using pagora::app::OpenedFiles;
using pagora::app::ProjectMenuItems;
using pagora::app::build_application;
using pagora::app::handle_menu_event;
using pagora::app::native_menu;
using pagora::app::project_menu_item_ids;
using pagora::app::register_headless_menu;
using pagora::app::run_setup_hook;
using pagora::ipc::Application;

namespace pagora {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

struct Answer {
    bool ok;
    json::Json value;
};

// Sends a command with empty arguments and blocks until it is answered, turning resolve and reject
// into one Answer. The promise is shared because both callbacks hold it and may still be called
// after dispatch_or_reject returns. There is no timeout, so a command that never replies hangs the
// test.
Answer call(Application& app, const std::string& name) {
    auto promise = std::make_shared<std::promise<Answer>>();
    ipc::Call request;
    request.command = name;
    request.arguments = std::make_shared<const json::Document>(json::parse("{}"));
    request.reply.resolve = [promise](const json::Json& value) { promise->set_value({true, value}); };
    request.reply.reject = [promise](const json::Json& value) { promise->set_value({false, value}); };
    auto future = promise->get_future();
    app.dispatcher->dispatch_or_reject(std::move(request));
    return future.get();
}

TEST(SetupHook, LogsToTheDataFolderHandsOverTheFilesOnceAndInstallsTheMenuLast) {
    TempDir dir;
    std::string novel = dir.touch("novel.pagora");
    std::string second = dir.touch("second.pagora");
    // The value is copied before setenv runs, since that call may invalidate the pointer getenv
    // returned. Afterwards the pointer itself just tells whether the variable was set at all.
    const char* saved = std::getenv("PAGORA_DATA_DIR");
    std::string saved_value = saved ? saved : "";
    ::setenv("PAGORA_DATA_DIR", (dir.path / "data").c_str(), 1);

    auto app = build_application(false);
    std::vector<std::string> mirrored;
    std::vector<std::string> changes;
    // Payloads are kept as dumped text, so the later checks compare exact JSON, key order
    // included.
    app->events.subscribe([&](const std::string& name, const json::Json& payload) {
        if (name == "log://log") mirrored.push_back(payload.dump());
        if (name == "project-data-changed") changes.push_back(payload.dump());
    });
    bool opened_before_menu = false;
    // The callback runs inside the hook, so what it sees proves the order: the opened files must
    // already be stored when the menu is installed. Of the four arguments the program name and
    // "--flag" are dropped, which leaves 2 paths.
    run_setup_hook(*app, {"pagora", novel, "--flag", second}, [&] {
        opened_before_menu = app->states.find<OpenedFiles>()->paths.size() == 2;
        register_headless_menu(app->states);
    });
    EXPECT_TRUE(opened_before_menu);
    EXPECT_TRUE(app->states.find<ProjectMenuItems>() != nullptr);

    // The first call takes the paths in command-line order and empties the list, so the second one
    // gets an empty array.
    EXPECT_EQ(call(*app, "get_opened_files").value, json::Json::parse(json::Json({novel, second}).dump()));
    EXPECT_EQ(call(*app, "get_opened_files").value, json::Json::array());

    spdlog::info("hello from the test");
    fs::path log = dir.path / "data" / "logs" / "pagora.log";
    ASSERT_TRUE(fs::exists(log));
    std::ifstream in(log);
    std::vector<std::string> lines;
    // The first 22 characters of a line stand before the "[app_lib]" tag and are cut, so the
    // comparison starts at the tag. A shorter line is kept whole.
    for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 22 ? line.substr(22) : line);
    EXPECT_EQ(lines, (std::vector<std::string>{"[app_lib][INFO] Pagora 1.0.1 started",
                                               "[app_lib][INFO] hello from the test"}));
    // Calling back() on an empty vector is undefined, so an empty list has to stop the test here.
    // The info line is expected as the latest mirrored event, with level 3 in its payload.
    ASSERT_FALSE(mirrored.empty());
    EXPECT_NE(mirrored.back().find("\"level\":3"), std::string::npos) << mirrored.back();
    EXPECT_NE(mirrored.back().find("hello from the test"), std::string::npos);

    // What a chat turn or an accepted proposal changed goes out on the bus.
    tools::tell_project_changed("p1", tools::part::scenes | tools::part::characters);
    // The two flags joined with | come out as a list of names under "changed".
    EXPECT_EQ(changes, (std::vector<std::string>{R"({"project_id":"p1","changed":["scenes","characters"]})"}));
    // The listener is not tied to an application object, so it is cleared here before this one
    // goes away.
    tools::set_project_change_listener(nullptr);

    // Logging stops before the TempDir destructor removes the folder that holds the log file.
    logging::silence();
    if (saved) ::setenv("PAGORA_DATA_DIR", saved_value.c_str(), 1);
    else ::unsetenv("PAGORA_DATA_DIR");
}

TEST(NativeMenu, HoldsTheFourMenusAndStartsWithExactlyTheProjectItemsDisabled) {
    const auto& menu = native_menu();
    std::vector<std::string> titles;
    for (const auto& submenu : menu) titles.push_back(submenu.label);
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Window", "Help"}));

    std::vector<std::string> file;
    for (const auto& entry : menu[0].entries) {
        // An item reads "id|label|shortcut", so one without a shortcut ends in a bare "|", as
        // "file-export-backup" does.
        file.push_back(entry.kind == MenuEntryKind::separator ? "-" : entry.id + "|" + entry.label + "|" + entry.shortcut);
    }
    EXPECT_EQ(file, (std::vector<std::string>{
                        "file-new-workspace|New Workspace|CmdOrCtrl+N",
                        "file-new-from-template|New from Template\u2026|CmdOrCtrl+Shift+T",
                        "file-new-from-ai-chat|New from AI Chat\u2026|", "-", "file-open|Open\u2026|CmdOrCtrl+O", "-",
                        "file-save|Save|CmdOrCtrl+S", "file-save-as|Save As\u2026|CmdOrCtrl+Shift+S", "-",
                        "export-dialog|Export\u2026|CmdOrCtrl+Shift+E", "file-export-backup|Export Backup\u2026|", "-",
                        "file-create-snapshot|Create Snapshot\u2026|", "file-version-history|Version History\u2026|", "-",
                        "file-new-window|New Window|CmdOrCtrl+Shift+N"}));

    // The standard items carry the platform's shortcuts; the editing ones leave the key to the web view.
    std::vector<std::string> standard;
    // Index 1 is Edit and index 2 is Window, by the titles checked above.
    for (std::size_t index : {1u, 2u}) {
        for (const auto& entry : menu[index].entries) {
            if (entry.kind == MenuEntryKind::separator) continue;
            standard.push_back(entry.label + "|" + entry.shortcut + (entry.page_keeps_key ? "|page" : ""));
        }
    }
    EXPECT_EQ(standard, (std::vector<std::string>{
                            "Undo|CmdOrCtrl+Z|page", "Redo|CmdOrCtrl+Shift+Z|page", "Cut|CmdOrCtrl+X|page",
                            "Copy|CmdOrCtrl+C|page", "Paste|CmdOrCtrl+V|page", "Select All|CmdOrCtrl+A|page",
                            "Minimize|", "Close Window|CmdOrCtrl+W"}));

    std::vector<std::string> disabled;
    std::vector<std::string> help;
    for (const auto& submenu : menu) {
        for (const auto& entry : submenu.entries) {
            // Separators are not skipped here: one marked as disabled would add its id and break
            // the comparison below.
            if (!entry.enabled_at_start) disabled.push_back(entry.id);
            if (submenu.label == "Help" && entry.kind != MenuEntryKind::separator) help.push_back(entry.label);
        }
    }
    std::vector<std::string> project(project_menu_item_ids().begin(), project_menu_item_ids().end());
    // Both lists are sorted because the menu's order need not be that of the id list. Equality
    // then works both ways: no project item starts enabled, and no other item starts disabled.
    std::sort(project.begin(), project.end());
    std::sort(disabled.begin(), disabled.end());
    EXPECT_EQ(disabled, project);
    EXPECT_EQ(help, (std::vector<std::string>{"Check for Updates\u2026", "Start Setup Wizard\u2026",
                                              "Replay Walkthrough", "About Pagora"}));
}

TEST(NativeMenu, ClicksBecomeEventsExceptAboutAndStandardItems) {
    ipc::EventBus events;
    std::vector<std::string> sent;
    events.subscribe([&](const std::string& name, const json::Json& payload) {
        sent.push_back(name + (payload.is_null() ? ":null" : ":" + payload.dump()));
    });
    std::vector<std::string> dialogs;
    auto about = [&](const std::string& title, const std::string& text) { dialogs.push_back(title + "|" + text); };

    // Two ids become events of the same name with a null payload, and "about" opens the dialog
    // instead. The standard items "copy" and "minimize" and the unknown id must do nothing at all.
    for (const char* id : {"file-save", "help-setup-wizard", "about", "copy", "minimize", "no-such-item"}) {
        handle_menu_event(id, events, about);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"file-save:null", "help-setup-wizard:null"}));
    EXPECT_EQ(dialogs, (std::vector<std::string>{"About Pagora|Pagora\nVersion 1.0.1"}));
}

}  // namespace
}  // namespace pagora
