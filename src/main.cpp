// The process entry: the desktop window, `pagora serve` or `pagora call`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/application.h"
#include "app/fatal_errors.h"
#include "app/managed_states.h"
#include "app/setup_hook.h"
#include "base/logging.h"
#include "ipc/cli_transport.h"
#include "ipc/http_transport.h"

#ifdef PAGORA_HAVE_DESKTOP
#include "platform/desktop.h"
#endif

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: pagora [FILE.pagora ...]       open the desktop window\n"
                 "       pagora serve [--port N]          serve the interface on 127.0.0.1\n"
                 "       pagora call COMMAND ['{json}']   run one command and print its answer\n");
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
    auto app = pagora::build_application(false);
    try {
        // No window: the menu's project items only remember their flag.
        pagora::run_setup_hook(*app, {}, [&app] { pagora::register_headless_menu(app->states); });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pagora serve: %s\n", error.what());
        return 1;
    }
    options.on_listening = [](const std::string& address) {
        std::printf("Pagora is serving at %s\n", address.c_str());
        std::fflush(stdout);
    };
    return pagora::ipc::run_http_server(*app, options);
}

}  // namespace

int main(int argc, char** argv) {
    pagora::install_fatal_error_handlers();
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "call") {
        if (argc < 3 || argc > 4) {
            usage();
            return 2;
        }
        // Logs never mix with the answer on stdout or the events on stderr.
        pagora::logging::silence();
        auto app = pagora::build_application(true);
        pagora::register_headless_menu(app->states);
        return pagora::ipc::run_cli_call(*app, argv[2], argc == 4 ? argv[3] : "");
    }
    if (mode == "serve") return serve(argc, argv);
    if (mode == "--help" || mode == "-h") {
        usage();
        return 0;
    }
#ifdef PAGORA_HAVE_DESKTOP
    if (pagora::platform::display_available()) return pagora::platform::run_desktop(argc, argv);
#endif
    std::fprintf(stderr, "pagora: no display; serving the interface instead\n");
    return serve(1, argv);
}
