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
#include "ipc/http_gate.h"
#include "ipc/http_library_adapter.h"
#include "ipc/http_transport.h"
#include "ipc/project_claims.h"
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

    // The gate: connections whose request (head, then a body of known length) is still arriving.
    struct Pending {
        int fd;
        /// What has arrived of the request: its head, then its body.
        std::string head;
        Clock::time_point deadline;
        /// The bytes of the whole request once its head passed the guard; 0 while the head arrives.
        std::size_t need = 0;
        /// The connection carried the token (in this request or an earlier one); it is never dropped
        /// to make room for another.
        bool known = false;
        /// A refused request whose unread bytes are taken and dropped until the deadline, so the
        /// answer is not lost to a reset.
        bool draining = false;
        /// The requests this connection may still make.
        int requests_left = 0;
    };
    /// Bytes of bodies held in the gate now.
    std::size_t gate_body_bytes = 0;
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

    /// Takes what has arrived of a request; answers true while the connection stays in the gate.
    bool read_head(Pending& connection);
    /// Refuses the request with the gate's answer; its unread bytes are then drained for a moment.
    void refuse(Pending& connection, GateVerdict verdict);
    /// A connection kept alive after its request: back to the gate to wait for the next one.
    void return_to_gate(int fd, int requests_left);

    /// One whole request of a connection that carried the token (and any sent right behind it).
    void serve_connection(int fd, std::string bytes, int requests_left);
};

}  // namespace pagora::ipc
