/// `pagora serve`: the interface and its commands over HTTP on 127.0.0.1, guarded by a per-run token;
/// channel messages and events wait in a per-page queue that the page polls. A page that stops polling
/// is let go: its queue is dropped and the chat, brainstorm or extraction it had running is cancelled.
///
/// Every request first waits in a gate that reads it without holding a worker: a head must be complete
/// within `head_deadline`, at most `pending_cap` unknown connections wait there (the oldest is dropped
/// for a new one), and a head without the token is answered 403 by the gate itself. A body with a
/// length is read in the gate too, within `body_deadline` and `max_request_body`. Only whole requests
/// that carry the token reach the workers, and a kept-alive connection waits for its next request in
/// the gate, so slow or idle peers never hold the workers that the page's calls need.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "ipc/client_queues.h"

namespace pagora::ipc {

struct Application;

struct ServeOptions {
    int port = 0;            ///< serve on exactly this port, or fail; 0: see `preferred_port`
    int preferred_port = 0;  ///< tried first when `port` is 0; a busy one falls back to a free port
    std::chrono::milliseconds head_deadline{3000};
    /// Connections whose head is still arriving; past it the oldest of them is dropped for a new one.
    /// Connections that carried the token are not counted and never dropped.
    std::size_t pending_cap = 128;
    /// The longest request body taken; a longer one is answered 413 before it is read.
    std::size_t max_request_body = std::size_t{64} << 20;
    /// The time a body has to arrive whole once its head has; past it the connection is dropped.
    std::chrono::milliseconds body_deadline{30000};
    /// The bodies the gate holds at once; a body past it is answered 503.
    std::size_t gate_body_budget = std::size_t{512} << 20;
    /// The bounds of each page's event queue, and how long a page may go without polling.
    QueueLimits page_queues;
    /// How long the pages have, at the end asked for by SIGTERM or SIGINT, to write what they owe.
    std::chrono::milliseconds close_bound{5000};
    /// The page's stand-ins for the native shell as JSON text, answered at "/ipc/shell".
    std::function<std::string()> page_shell;
    /// Called once the server listens, with the address to open (it carries the token) and the port.
    std::function<void(const std::string& address, int port)> on_listening;
};

/// The event every page hears when the program is asked to end; it answers at "/ipc/closed".
inline constexpr const char* closing_event = "pagora://closing";

/// The Content-Security-Policy of every served page: only the server's own origin (images also data:
/// and blob:); styles may be inline, since the editor and the dialogs set them.
std::string content_security_policy();

class HttpServer {
public:
    HttpServer(Application& app, ServeOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds 127.0.0.1; answers false when no port could be bound.
    bool bind();
    /// The bound port (0 before `bind`).
    int port() const;
    /// "http://127.0.0.1:PORT/?token=…"
    std::string address() const;
    /// Serves until `stop` (from another thread); calls `on_listening` first.
    void serve();
    void stop();
    /// Asks every page holding a project to write what it owes, within `close_bound`, and packs the
    /// projects of those that do not answer; false when a page's writing failed (serve on). `cut`
    /// turning true ends the wait for the pages.
    bool end_on_signal(const std::function<bool()>& cut);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Serves until the process ends; answers a non-zero status if no port can be bound.
int run_http_server(Application& app, const ServeOptions& options);

}  // namespace pagora::ipc
