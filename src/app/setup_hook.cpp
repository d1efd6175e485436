/*
 * Carries out the start-up steps and holds the small checks they need. run_setup_hook starts
 * logging first, then connects the project listeners to the event bus, collects the project files
 * from the command line, sets the model folder and installs the menu last. The collected paths
 * wait in OpenedFiles until a command takes them. The listeners keep a reference to the bus, so
 * the application must outlive any call to them.
 */
#include "app/setup_hook.h"
#include "json/record_fwd.h"

#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/shell_commands.h"
#include "base/logging.h"
#include "project/project_lifecycle.h"
#include "text/utf8_text.h"
#include "tools/project_changes.h"

using pagora::base::app_version;
using pagora::base::set_builtin_model_dir;
using pagora::ipc::Application;
using pagora::project::set_kept_aside_listener;
using pagora::text::lossy_utf8;

namespace pagora::app {

namespace {

/// The last component of a path as the file name, ignoring trailing slashes; empty for "." and "..".
std::string file_name(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Without a slash the whole text is the name; "/books/novel.pagora/" has lost its trailing
    // slash by now and gives "novel.pagora".
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name == "." || name == ".." ? std::string() : name;
}

// Decodes each sequence in full instead of only checking its shape, because overlong forms,
// surrogates and values past U+10FFFF have a correct shape too.
bool valid_utf8(const std::string& text) {
    std::size_t index = 0;
    while (index < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[index]);
        // The high bits of the lead byte give the length; 0 marks a byte that cannot start a
        // sequence, such as a stray continuation byte.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || index + length > text.size()) return false;
        // The mask keeps the payload bits of the lead byte. For C3 A9 the length is 2, the lead
        // gives 3, and adding the next byte's 0x29 makes 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t offset = 1; offset < length; ++offset) {
            unsigned char next = static_cast<unsigned char>(text[index + offset]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Smallest code point that needs each length, indexed by length. C0 AF decodes to 0x2F,
        // below the 0x80 required for two bytes, and is refused.
        static const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        index += length;
    }
    return true;
}

}  // namespace

bool is_project_file_argument(const std::string& argument) {
    if (!argument.empty() && argument.front() == '-') return false;
    // Text that is not Unicode cannot name a file the program takes.
    if (!valid_utf8(argument)) return false;
    std::string name = file_name(argument);
    std::size_t dot = name.rfind('.');
    // A dot in first place is part of a hidden file's name, so ".pagora" is refused; so are
    // "novel.PAGORA" and "novel.pagora.bak".
    if (dot == std::string::npos || dot == 0 || name.compare(dot + 1, std::string::npos, "pagora") != 0) return false;
    std::error_code error;
    // The overload with an error code does not throw for a path that cannot be examined; such an
    // argument is simply not a project file.
    auto status = std::filesystem::status(argument, error);
    return !error && std::filesystem::exists(status);
}

void collect_opened_files(const std::vector<std::string>& arguments, OpenedFiles& opened) {
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (!is_project_file_argument(arguments[index])) continue;
        // Locked for each path rather than for the whole loop, so the file checks run without
        // holding the mutex.
        std::lock_guard lock(opened.mutex);
        opened.paths.push_back(arguments[index]);
    }
}

std::optional<std::filesystem::path> resource_dir() {
    std::error_code error;
    // On Linux this link leads to the running executable, whatever the current directory is.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) return std::nullopt;
    return executable.parent_path();
}

std::filesystem::path resolve_builtin_model_dir(const std::optional<std::filesystem::path>& resources) {
    // Only the path is put together; whether the folder exists is not checked here.
    if (resources) return *resources / "models" / "all-minilm-l6-v2";
    return std::filesystem::path("resources") / "models" / "all-minilm-l6-v2";
}

void fix_builtin_model_dir() { set_builtin_model_dir(resolve_builtin_model_dir(resource_dir())); }

void run_setup_hook(Application& app, const std::vector<std::string>& arguments,
                    const std::function<void()>& install_menu) {
    ipc::EventBus& events = app.events;
    // Comes first so that the start message and whatever the later steps log reach the file and
    // the windows.
    logging::start_logging(logging::log_file_path(), [&events](const std::string& message, int level) {
        json::Json payload = json::Json::object();
        payload["message"] = message;
        payload["level"] = level;
        events.emit("log://log", payload);
    });
    // An opening that keeps a working directory aside says where, so the page can tell the author.
    set_kept_aside_listener([&events](const std::string& project_id, const std::filesystem::path& kept) {
        json::Json payload = json::Json::object();
        payload["project_id"] = project_id;
        // A path on Linux may hold any bytes, while JSON text must be UTF-8.
        payload["kept_directory"] = lossy_utf8(kept.native());
        events.emit(kept_aside_event, payload);
    });
    // What a chat turn or an accepted proposal changed goes to every window, which reloads those lists.
    tools::set_project_change_listener([&events](const json::Json& payload) {
        events.emit(tools::project_changed_event, payload);
    });
    spdlog::info("Pagora {} started", app_version);
    // Without a registered OpenedFiles state the arguments are passed over and start-up goes on.
    if (auto* opened = app.states.find<OpenedFiles>()) collect_opened_files(arguments, *opened);
    fix_builtin_model_dir();
    install_menu();
}

}  // namespace pagora::app
