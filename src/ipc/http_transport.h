/// `pagora serve`: the interface and its commands over HTTP on 127.0.0.1, guarded by a per-run token;
/// channel messages and events wait in a per-page queue that the page polls.
#pragma once

#include <functional>
#include <string>

namespace pagora {
struct Application;
}

namespace pagora::ipc {

struct ServeOptions {
    int port = 0;  ///< 0 picks a free port
    /// Called once the server listens, with the address to open (it carries the token).
    std::function<void(const std::string& address)> on_listening;
};

/// Serves until the process ends; answers a non-zero status if the port cannot be bound.
int run_http_server(Application& app, const ServeOptions& options);

}  // namespace pagora::ipc
