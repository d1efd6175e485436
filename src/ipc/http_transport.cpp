#include "ipc/http_transport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <sodium.h>

#include "ipc/back_end.h"
#include "ipc/client_queues.h"
#include "ipc/http_gate.h"
#include "ipc/http_library_adapter.h"
#include "ipc/http_routes.h"
#include "json/record.h"

namespace pagora::ipc {

std::string content_security_policy() {
    return "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; object-src 'none'; "
           "base-uri 'self'; form-action 'self'; frame-ancestors 'self'";
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int worker_count = 64;
/// A page's calls go one after another on a few kept-alive connections; every request passes the
/// guard, and an idle connection lets go of its worker after `keep_alive_seconds`.
constexpr int keep_alive_requests = 1000;
constexpr int keep_alive_seconds = 5;
constexpr int io_timeout_ms = 5000;

std::string random_token() {
    if (sodium_init() < 0) throw std::runtime_error("cannot initialise the random source");
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

void close_connection(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

/// The gate's own short answer, after which the connection is closed.
void answer_and_close(int fd, GateVerdict verdict, const std::string& policy) {
    std::string response = gate_answer(verdict, policy);
    [[maybe_unused]] ssize_t sent = ::send(fd, response.data(), response.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace

struct HttpServer::Impl {
    Application& app;
    ServeOptions options;
    std::string token = random_token();
    std::string policy;
    int port = 0;
    ClientQueues queues;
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

    Impl(Application& application, ServeOptions given)
        : app(application),
          options(std::move(given)),
          policy(content_security_policy()),
          queues(options.page_queues, [this](const std::string& command) { cancel_stream(command); }) {
        wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // SO_REUSEADDR only: a port another server listens on must stay busy for us.
        http.set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        http.new_task_queue = [] { return new InlineQueue; };
        http.on_accepted = [this](int fd) { admit(fd); };
        http.set_default_headers({{"Content-Security-Policy", policy},
                                  {"X-Content-Type-Options", "nosniff"},
                                  {"Referrer-Policy", "no-referrer"}});
        add_routes(http, RouteContext{app, queues, token, port, options.page_shell});
    }

    ~Impl() {
        shut_down();
        if (wake_fd >= 0) ::close(wake_fd);
    }

    void shut_down() {
        if (stopping.exchange(true)) return;
        if (serving) {
            // The listening loop may be about to start: stop it once it runs.
            while (!http.is_running() && !served) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            http.stop();
        }
        wake();
        if (gate.joinable()) gate.join();
        {
            std::lock_guard lock(sweep_mutex);
            sweep_wake.notify_all();
        }
        if (sweeper.joinable()) sweeper.join();
        if (workers) workers->shutdown();
        if (subscription) app.events.unsubscribe(subscription);
        std::lock_guard lock(gate_mutex);
        for (const Pending& connection : arrived) ::close(connection.fd);
        arrived.clear();
    }

    bool bind() {
        auto exact = [this](int wanted) { return http.bind_to_port("127.0.0.1", wanted) ? wanted : -1; };
        if (options.port > 0) port = exact(options.port);
        else if (options.preferred_port > 0 && exact(options.preferred_port) > 0) port = options.preferred_port;
        else port = http.bind_to_any_port("127.0.0.1");
        if (port <= 0) port = 0;
        if (port > 0) http.widen_backlog();
        return port > 0;
    }

    std::string address() const { return fmt::format("http://127.0.0.1:{}/?token={}", port, token); }

    void serve() {
        workers = std::make_unique<httplib::ThreadPool>(worker_count);
        gate = std::thread([this] { run_gate(); });
        sweeper = std::thread([this] { run_sweeper(); });
        subscription = app.events.subscribe([this](const std::string& name, const json::Json& payload) {
            json::Json message = json::Json::object();
            message["kind"] = "event";
            message["event"] = name;
            message["payload"] = payload;
            queues.broadcast(json::dump(message));
        });
        if (options.on_listening) options.on_listening(address(), port);
        serving = true;
        if (!stopping) http.listen_after_bind();
        served = true;
    }

    /// Lets go of pages that stopped polling, also when no page polls at all.
    void run_sweeper() {
        auto period = std::clamp<std::chrono::milliseconds>(options.page_queues.page_idle / 4, std::chrono::milliseconds(10),
                                                           std::chrono::milliseconds(1000));
        std::unique_lock lock(sweep_mutex);
        while (!stopping) {
            sweep_wake.wait_for(lock, period);
            if (stopping) break;
            lock.unlock();
            queues.forget_idle();
            lock.lock();
        }
    }

    /// Stops a stream whose page is gone, as the page's Stop would.
    void cancel_stream(const std::string& command) {
        Call call;
        call.command = command;
        auto arguments = std::make_shared<json::Document>();
        arguments->root.type = json::Node::Type::object;
        call.arguments = std::move(arguments);
        call.reply.resolve = [](const json::Json&) {};
        call.reply.reject = [](const json::Json&) {};
        call.channels = [](const json::Node*, Channel&) { return false; };
        app.dispatcher->dispatch_or_reject(std::move(call));
    }

    void wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wake_fd, &one, sizeof one);
    }

    /// A head that has already arrived whole is taken at once; the gate waits for the rest.
    void admit(int fd) {
        if (stopping) {
            ::close(fd);
            return;
        }
        // Small answers must not wait for the peer's delayed acknowledgement of the previous segment.
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        Pending connection{fd, {}, Clock::now() + options.head_deadline};
        if (!read_head(connection)) return;
        {
            std::lock_guard lock(gate_mutex);
            arrived.push_back(std::move(connection));
        }
        wake();
    }

    /// Reads request heads without blocking on any one connection; a complete head with the token goes
    /// to a worker, one without is refused here, and a head that is late or too long is dropped.
    void run_gate() {
        std::deque<Pending> pending;
        std::vector<pollfd> entries;
        while (!stopping) {
            entries.assign(1, pollfd{wake_fd, POLLIN, 0});
            for (const Pending& connection : pending) entries.push_back({connection.fd, POLLIN, 0});
            int timeout_ms = -1;
            if (!pending.empty()) {
                auto earliest = std::min_element(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
                                    return a.deadline < b.deadline;
                                })->deadline;
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - Clock::now()).count();
                timeout_ms = static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
            }
            int ready = ::poll(entries.data(), entries.size(), timeout_ms);
            if (ready < 0 && errno != EINTR) break;
            if (stopping) break;
            auto now = Clock::now();
            std::deque<Pending> next;
            for (std::size_t index = 0; index < pending.size(); ++index) {
                Pending& connection = pending[index];
                short events = entries[index + 1].revents;
                if (events != 0 && !read_head(connection)) continue;
                if (connection.deadline <= now) {
                    answer_and_close(connection.fd, GateVerdict::late, policy);
                    continue;
                }
                next.push_back(std::move(connection));
            }
            pending.swap(next);
            if (entries[0].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] ssize_t drained = ::read(wake_fd, &count, sizeof count);
                std::deque<Pending> fresh;
                {
                    std::lock_guard lock(gate_mutex);
                    fresh.swap(arrived);
                }
                for (Pending& connection : fresh) {
                    if (pending.size() >= options.pending_cap) {
                        close_connection(pending.front().fd);
                        pending.pop_front();
                    }
                    pending.push_back(std::move(connection));
                }
            }
        }
        for (Pending& connection : pending) close_connection(connection.fd);
    }

    /// Takes what has arrived of a head; answers true while the connection stays in the gate.
    bool read_head(Pending& connection) {
        char chunk[4096];
        ssize_t got = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        if (got <= 0) {
            ::close(connection.fd);
            return false;
        }
        std::size_t searched_from = connection.head.size() >= 3 ? connection.head.size() - 3 : 0;
        connection.head.append(chunk, static_cast<std::size_t>(got));
        GateVerdict verdict = judge_head(connection.head, port, token, searched_from);
        if (verdict == GateVerdict::wait) return true;
        if (verdict != GateVerdict::admit) {
            answer_and_close(connection.fd, verdict, policy);
            return false;
        }
        int fd = connection.fd;
        workers->enqueue([this, fd, bytes = std::move(connection.head)]() mutable { serve_connection(fd, std::move(bytes)); });
        return false;
    }

    /// A connection whose first request carried the token: its requests, kept alive for a while.
    void serve_connection(int fd, std::string bytes) {
        ConnectionStream stream(fd, std::move(bytes), io_timeout_ms);
        for (int count = keep_alive_requests; count > 0 && !stopping; --count) {
            if (!stream.has_buffered() && !wait_for_socket(fd, POLLIN, keep_alive_seconds * 1000)) break;
            bool closed = false;
            bool kept = http.handle(stream, count == 1, closed);
            if (!stream.flush() || !kept || closed) break;
        }
        close_connection(fd);
    }
};

HttpServer::HttpServer(Application& app, ServeOptions options) : impl_(std::make_unique<Impl>(app, std::move(options))) {}
HttpServer::~HttpServer() = default;
bool HttpServer::bind() { return impl_->bind(); }
int HttpServer::port() const { return impl_->port; }
std::string HttpServer::address() const { return impl_->address(); }
void HttpServer::serve() { impl_->serve(); }
void HttpServer::stop() { impl_->shut_down(); }

int run_http_server(Application& app, const ServeOptions& options) {
    if (sodium_init() < 0) {
        std::fprintf(stderr, "pagora serve: cannot initialise the random source\n");
        return 1;
    }
    HttpServer server(app, options);
    if (!server.bind()) {
        std::fprintf(stderr, "pagora serve: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    server.serve();
    return 0;
}

}  // namespace pagora::ipc
