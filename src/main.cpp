// The process entry: the desktop window, `pagora serve` or `pagora call`.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/application.h"
#include "app/fatal_errors.h"
#include "app/folder_holder.h"
#include "app/managed_states.h"
#include "app/page_shell.h"
#include "app/serve_port.h"
#include "app/setup_hook.h"
#include "base/app_error.h"
#include "base/logging.h"
#include "ipc/background_work.h"
#include "ipc/cli_transport.h"
#include "ipc/http_transport.h"
#include "ipc/serve_module.h"
#include "files/app_paths.h"

#include <dlfcn.h>

#ifdef PAGORA_HAVE_DESKTOP
#include "platform/desktop.h"
#endif

namespace {

/// Lets uploads started by commands end (each is bounded by its own time limit) before the process does.
int finish(int status) {
    pagora::ipc::wait_for_background_work(std::chrono::seconds(11));
    return status;
}

void usage() {
    std::fprintf(stderr,
                 "usage: pagora [FILE.pagora ...]       open the desktop window\n"
                 "       pagora serve [--port N]          serve the interface on 127.0.0.1\n"
                 "       pagora call COMMAND ['{json}']   run one command and print its answer\n"
                 "                                        ('-' reads the arguments from standard input)\n");
}

/// Serves through the server module in the executable's folder; it stays loaded until the process ends.
int run_serve_module(pagora::ipc::Application& app, const pagora::ipc::ServeOptions& options) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "pagora serve: cannot find the server: %s\n", error.message().c_str());
        return 1;
    }
    std::string module = (self.parent_path() / pagora::ipc::serve_module_file).string();
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = handle ? reinterpret_cast<pagora::ipc::ServeEntry>(dlsym(handle, pagora::ipc::serve_module_entry))
                        : nullptr;
    if (!entry) {
        const char* why = dlerror();
        std::fprintf(stderr, "pagora serve: cannot load the server: %s\n", why ? why : "no entry point");
        return 1;
    }
    return entry(app, options);
}

int serve(int argc, char** argv) {
    pagora::ipc::ServeOptions options;
    for (int index = 2; index < argc; ++index) {
        if (std::strcmp(argv[index], "--port") == 0 && index + 1 < argc) {
            options.port = std::atoi(argv[++index]);
        } else {
            usage();
            return 2;
        }
    }
    // Held until the process ends; a second program on the same data folder learns who holds it.
    std::unique_ptr<pagora::app::FolderHolder> holder;
    try {
        holder = pagora::app::FolderHolder::take(pagora::files::app_data_dir(), "pagora serve");
    } catch (const pagora::app::FolderHeld& held) {
        std::fprintf(stderr, "pagora serve: %s\n", held.what());
        return 1;
    } catch (const std::exception& error) {
        // No data folder to hold (none can be made or locked): nothing is there to share either.
        std::fprintf(stderr, "pagora serve: the data folder is not held: %s\n", error.what());
    }
    auto app = pagora::app::build_application(false);
    try {
        // No window: the menu's project items only remember their flag.
        pagora::app::run_setup_hook(*app, {}, [&app] { pagora::app::register_headless_menu(app->states); });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pagora serve: %s\n", error.what());
        return 1;
    }
    // The same port on every run of one data folder, unless --port says otherwise.
    std::optional<std::filesystem::path> data_dir;
    if (options.port == 0) {
        try {
            data_dir = pagora::files::app_data_dir();
            options.preferred_port = pagora::app::preferred_serve_port(*data_dir);
        } catch (const std::exception&) {
            // No data folder to remember a port in: any free port.
        }
    }
    options.page_shell = pagora::app::page_shell_json;
    // Tests of a page that stops polling wait this long instead of minutes; it can only shorten the wait.
    if (const char* idle = std::getenv("PAGORA_TEST_PAGE_IDLE_MS")) {
        std::chrono::milliseconds wanted(std::atoi(idle));
        if (wanted.count() > 0 && wanted < options.page_queues.page_idle) options.page_queues.page_idle = wanted;
    }
    options.on_listening = [&](const std::string& address, int port) {
        if (data_dir) {
            // Keeps a port remembered earlier even when it was busy this time.
            pagora::app::remember_serve_port(*data_dir, port);
            if (port != options.preferred_port) {
                std::fprintf(stderr, "pagora serve: port %d is busy; serving on %d for this run\n",
                             options.preferred_port, port);
            }
        }
        if (holder) holder->describe(fmt::format("pagora serve at http://127.0.0.1:{}", port));
        std::printf("Pagora is serving at %s\n", address.c_str());
        std::fflush(stdout);
    };
    return run_serve_module(*app, options);
}

#ifdef PAGORA_HAVE_DESKTOP
/// Opens the window through the desktop module in the executable's folder; answers the exit status,
/// or nullopt when there is no display after all.
std::optional<int> run_desktop_module(int argc, char** argv) {
    namespace platform = pagora::platform;
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "pagora: cannot find the desktop shell: %s\n", error.message().c_str());
        return 1;
    }
    std::string module = (self.parent_path() / platform::desktop_module_file).string();
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = handle ? reinterpret_cast<platform::DesktopEntry>(dlsym(handle, platform::desktop_entry_name)) : nullptr;
    if (!entry) {
        const char* why = dlerror();
        std::fprintf(stderr,
                     "pagora: cannot load the desktop shell: %s\n"
                     "pagora: it belongs beside the executable as %s; `pagora serve` serves the interface without it\n",
                     why ? why : "no entry point", module.c_str());
        return 1;
    }
    // The module stays loaded until the process ends.
    int status = entry(argc, argv);
    if (status == platform::desktop_no_display) return std::nullopt;
    return status;
}
#endif

}  // namespace

namespace {

/// All of standard input, read in large blocks (a file's bytes as JSON run to tens of megabytes).
std::string read_standard_input() {
    std::string text;
    std::vector<char> block(1 << 20);
    while (std::size_t got = std::fread(block.data(), 1, block.size(), stdin)) text.append(block.data(), got);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Read by the BLAS library when the built-in model first loads it: the encoder runs each product
    // on its own threads. Set here, while the process has one thread.
    ::setenv("OPENBLAS_NUM_THREADS", "1", 1);
    pagora::app::install_fatal_error_handlers();
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "call") {
        if (argc < 3 || argc > 4) {
            usage();
            return 2;
        }
        // Logs go to the log file only, never mixed with the answer on stdout or the events on stderr.
        try {
            pagora::logging::start_logging(pagora::logging::log_file_path());
        } catch (const pagora::AppError&) {
            pagora::logging::silence();
        }
        pagora::app::fix_builtin_model_dir();
        auto app = pagora::app::build_application(true);
        pagora::app::register_headless_menu(app->states);
        std::string arguments = argc == 4 ? argv[3] : "";
        // Arguments larger than the command line allows (a whole manuscript) come on standard input.
        if (arguments == "-") arguments = read_standard_input();
        return finish(pagora::ipc::run_cli_call(*app, argv[2], arguments));
    }
    if (mode == "serve") return finish(serve(argc, argv));
    if (mode == "--help" || mode == "-h") {
        usage();
        return 0;
    }
#ifdef PAGORA_HAVE_DESKTOP
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 && *x11) || (wayland && *wayland)) {
        if (std::optional<int> status = run_desktop_module(argc, argv)) return finish(*status);
    }
#endif
    std::fprintf(stderr, "pagora: no display; serving the interface instead\n");
    return finish(serve(1, argv));
}
