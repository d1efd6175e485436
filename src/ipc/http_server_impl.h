/// The loopback server's state, shared by its units: the server's life in http_transport.cpp, the gate
/// that reads request heads and the connections' requests in http_server_gate.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ipc/client_queues.h"
#include "ipc/project_claims.h"
#include "ipc/http_library_adapter.h"
#include "ipc/http_transport.h"
#include "json/nlohmann_json.h"
#include "json/record_fwd.h"

namespace pagora::ipc {

struct HttpServer::Impl {
    using Clock = std::chrono::steady_clock;

    Application& app;
    ServeOptions options;
    std::string token;
    std::string policy;
    int port = 0;
    ClientQueues queues;
    ProjectClaims claims;
    std::thread sweeper;
    std::mutex sweep_mutex;
    std::condition_variable sweep_wake;
    GatedServer http;
    std::unique_ptr<httplib::ThreadPool> workers;
    int subscription = 0;

    // The gate: connections whose request head is still arriving.
    struct Pending {
        int fd;
        std::string head;
        Clock::time_point deadline;
    };
    std::mutex gate_mutex;
    std::deque<Pending> arrived;
    int wake_fd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> serving{false};
    std::atomic<bool> served{false};
    std::thread gate;

    Impl(Application& application, ServeOptions given);
    ~Impl();
    void shut_down();
    bool bind();
    std::string address() const;
    void serve();

    /// Lets go of pages that stopped polling, also when no page polls at all.
    void run_sweeper();

    /// The end asked for by a signal: every page holding a project writes what it owes within
    /// `close_bound`, then the projects of pages that did not answer are packed here. Answers false, and
    /// serves on, when a page's writing failed (its failure is on its screen), unless `cut` holds.
    bool end_on_signal(const std::function<bool()>& cut);
    /// Packs a project whose page did not answer, unless its project file was written elsewhere.
    void pack_for_page(const ProjectClaim& claim);
    /// Runs a command and waits for its answer; a refusal throws its error value's text.
    json::Json run_command(const std::string& command, const json::Json& arguments);

    /// Stops a stream whose page is gone, as the page's Stop would.
    void cancel_stream(const std::string& command);
    void wake();

    /// A head that has already arrived whole is taken at once; the gate waits for the rest.
    void admit(int fd);

    /// Reads request heads without blocking on any one connection; a complete head with the token goes
    /// to a worker, one without is refused here, and a head that is late or too long is dropped.
    void run_gate();

    /// Takes what has arrived of a head; answers true while the connection stays in the gate.
    bool read_head(Pending& connection);

    /// A connection whose first request carried the token: its requests, kept alive for a while.
    void serve_connection(int fd, std::string bytes);
};

}  // namespace pagora::ipc
