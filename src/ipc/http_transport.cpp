/*
 * Builds the loopback server, runs it and ends it. The constructor wires the library to the gate
 * and the routes; bind() must succeed before serve(), which starts the workers, the gate and the
 * sweeper and then blocks in the listening loop until shut_down(). An accepted socket goes from
 * that loop to the gate, and a whole request from there to a worker. run_http_server adds a
 * watcher thread that turns a signal into end_on_signal() and, once that answers true, into
 * stop().
 */
#include "ipc/http_transport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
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

#include "base/logging.h"
#include "ipc/back_end.h"
#include "ipc/client_queues.h"
#include "ipc/http_gate.h"
#include "ipc/http_library_adapter.h"
#include "ipc/http_routes.h"
#include "ipc/http_server_impl.h"
#include "ipc/stop_signals.h"
#include "json/record.h"

namespace pagora::ipc {

// Inline styles are allowed, but scripts fall back to default-src, so inline scripts and anything
// loaded from another origin are blocked.
std::string content_security_policy() {
    return "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; object-src 'none'; "
           "base-uri 'self'; form-action 'self'; frame-ancestors 'self'";
}

namespace {

// A kept-alive connection between requests waits in the gate and holds none of these threads.
constexpr int worker_count = 64;

// 24 random bytes become 48 hex digits plus the terminating zero, 49 in all; hex needs no escaping
// in the address or the cookie. Throws when libsodium cannot start, which makes the server's
// constructor throw.
std::string random_token() {
    if (sodium_init() < 0) throw std::runtime_error("cannot initialise the random source");
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

}  // namespace

HttpServer::Impl::Impl(Application& application, ServeOptions given)
    : app(application),
      options(std::move(given)),
      token(random_token()),
      policy(content_security_policy()),
      queues(options.page_queues, [this](const std::string& command) { cancel_stream(command); }),
      claims(queues, options.page_queues.page_idle) {
    // Non-blocking, so neither wake() nor the gate's read of the counter can stall on it.
    wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // SO_REUSEADDR only: a port another server listens on must stay busy for us.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.new_task_queue = [] { return new InlineQueue; };
    // Runs on the listening thread, because InlineQueue calls its job directly; admit() must
    // therefore stay quick.
    http.on_accepted = [this](int fd) { admit(fd); };
    // A chunked body has no length for the gate to judge; the library refuses a long one with 413.
    http.set_payload_max_length(options.max_request_body);
    http.set_default_headers({{"Content-Security-Policy", policy},
                              {"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"}});
    // The context refers to this object's own token and port, so the routes see the port that
    // bind() sets later.
    add_routes(http, RouteContext{app, queues, token, port, options.page_shell, claims});
}

HttpServer::Impl::~Impl() {
    shut_down();
    if (wake_fd >= 0) ::close(wake_fd);
}

void HttpServer::Impl::shut_down() {
    // Only the first call does the work. A later one returns at once, perhaps before the first is
    // done, which is why run_http_server joins its watcher before the server is destroyed.
    if (stopping.exchange(true)) return;
    // serve() sets serving before it reads stopping, and here the order is reversed, so at least
    // one side sees the other: either serve() skips the loop or this waits until it can be
    // stopped.
    if (serving) {
        // The listening loop may be about to start: stop it once it runs.
        while (!http.is_running() && !served) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        http.stop();
    }
    wake();
    // The gate goes before the workers because it hands them requests. It may be asleep in poll
    // without a time-out, so the wake() above must come before this join.
    if (gate.joinable()) gate.join();
    {
        // The sweeper holds this mutex from its check of stopping until it waits, so the
        // notification cannot fall between the two.
        std::lock_guard lock(sweep_mutex);
        sweep_wake.notify_all();
    }
    if (sweeper.joinable()) sweeper.join();
    if (workers) workers->shutdown();
    if (subscription) app.events.unsubscribe(subscription);
    std::lock_guard lock(gate_mutex);
    // A socket may have been queued after the gate took its last batch; nobody else would close
    // it.
    for (const Pending& connection : arrived) ::close(connection.fd);
    arrived.clear();
}

bool HttpServer::Impl::bind() {
    auto exact = [this](int wanted) { return http.bind_to_port("127.0.0.1", wanted) ? wanted : -1; };
    // A required port is taken or bind() fails; a preferred one that is busy gives way to any free
    // port. On failure port is 0.
    if (options.port > 0) port = exact(options.port);
    else if (options.preferred_port > 0 && exact(options.preferred_port) > 0) port = options.preferred_port;
    else port = http.bind_to_any_port("127.0.0.1");
    if (port <= 0) port = 0;
    if (port > 0) http.widen_backlog();
    return port > 0;
}

std::string HttpServer::Impl::address() const {
    return fmt::format("http://127.0.0.1:{}/?token={}", port, token);
}

void HttpServer::Impl::serve() {
    // The pool must exist before the gate starts, since the gate enqueues into it.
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
void HttpServer::Impl::run_sweeper() {
    // A quarter of the idle time, kept between 10 ms and 1 s: 2000 ms gives 500 ms, 60000 ms gives
    // 1000 ms.
    auto period = std::clamp<std::chrono::milliseconds>(options.page_queues.page_idle / 4, std::chrono::milliseconds(10),
                                                       std::chrono::milliseconds(1000));
    std::unique_lock lock(sweep_mutex);
    while (!stopping) {
        sweep_wake.wait_for(lock, period);
        if (stopping) break;
        // Released while the queues are swept, so shut_down() can take the mutex; the loop then
        // checks stopping again before it waits.
        lock.unlock();
        queues.forget_idle();
        lock.lock();
    }
}

// Turns the dispatcher's callbacks into a blocking call through a promise that both share. It
// waits without a time limit, and the command must reply only once, as a second set_value throws.
json::Json HttpServer::Impl::run_command(const std::string& command, const json::Json& arguments) {
    Call call;
    call.command = command;
    call.arguments = std::make_shared<json::Document>(json::parse(json::dump(arguments)));
    auto answer = std::make_shared<std::promise<std::pair<bool, json::Json>>>();
    call.reply.resolve = [answer](const json::Json& value) { answer->set_value({true, value}); };
    call.reply.reject = [answer](const json::Json& value) { answer->set_value({false, value}); };
    call.channels = [](const json::Node*, Channel&) { return false; };
    auto future = answer->get_future();
    app.dispatcher->dispatch_or_reject(std::move(call));
    auto [ok, value] = future.get();
    if (!ok) {
        const json::Json* message = value.is_object() && value.contains("message") ? &value["message"] : &value;
        throw std::runtime_error(message->is_string() ? message->get<std::string>() : json::dump(*message));
    }
    return value;
}

void HttpServer::Impl::pack_for_page(const ProjectClaim& claim) {
    if (claim.file_path.empty()) return;
    json::Json arguments = json::Json::object();
    arguments["projectId"] = claim.project_id;
    try {
        // Checked before saving, so a file written elsewhere is not overwritten. If the check
        // itself throws, nothing is saved, and the catch lets the caller go on to the next
        // project.
        if (run_command("check_sync_conflict", arguments) == json::Json(true)) {
            logging::target("app_lib::serve")->warn("Not packing project {}: its project file was written elsewhere",
                                                     claim.project_id);
            return;
        }
        run_command("save_project", arguments);
        logging::target("app_lib::serve")->info("Packed project {} for a page that did not answer", claim.project_id);
    } catch (const std::exception& failure) {
        logging::target("app_lib::serve")->error("Packing project {} at the end failed: {}", claim.project_id,
                                                  failure.what());
    }
}

bool HttpServer::Impl::end_on_signal(const std::function<bool()>& cut) {
    std::map<std::string, ProjectClaim> pages = claims.live();
    logging::target("app_lib::serve")->info("Asked to end: {} page(s) holding a project write what they owe", pages.size());
    json::Json message = json::Json::object();
    message["kind"] = "event";
    message["event"] = closing_event;
    message["payload"] = json::Json::object();
    queues.broadcast(json::dump(message));
    ProjectClaims::Closing closing = claims.wait_closed(pages, Clock::now() + options.close_bound, cut);
    // A failed page keeps the server running unless cut() holds. Unanswered projects are packed
    // only after this, when the end is certain.
    if (!closing.failures.empty() && !cut()) {
        for (const std::string& failure : closing.failures) {
            logging::target("app_lib::serve")->warn("Serving on: a page could not write what it owes: {}", failure);
        }
        return false;
    }
    for (const auto& [client, claim] : closing.unanswered) pack_for_page(claim);
    return true;
}

/// Stops a stream whose page is gone, as the page's Stop would.
void HttpServer::Impl::cancel_stream(const std::string& command) {
    Call call;
    call.command = command;
    auto arguments = std::make_shared<json::Document>();
    arguments->root.type = json::Node::Type::object;
    call.arguments = std::move(arguments);
    // Nobody waits for the outcome, unlike in run_command().
    call.reply.resolve = [](const json::Json&) {};
    call.reply.reject = [](const json::Json&) {};
    call.channels = [](const json::Node*, Channel&) { return false; };
    app.dispatcher->dispatch_or_reject(std::move(call));
}

HttpServer::HttpServer(Application& app, ServeOptions options) : impl_(std::make_unique<Impl>(app, std::move(options))) {}
// Defaulted here, where Impl is complete, as the unique_ptr needs in order to delete it.
HttpServer::~HttpServer() = default;
bool HttpServer::bind() { return impl_->bind(); }
int HttpServer::port() const { return impl_->port; }
std::string HttpServer::address() const { return impl_->address(); }
void HttpServer::serve() { impl_->serve(); }
void HttpServer::stop() { impl_->shut_down(); }
bool HttpServer::end_on_signal(const std::function<bool()>& cut) { return impl_->end_on_signal(cut); }

int run_http_server(Application& app, const ServeOptions& options) {
    // Tried first so that a failure ends in a message and status 1 instead of an exception from
    // random_token(); calling it again later is harmless.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "pagora serve: cannot initialise the random source\n");
        return 1;
    }
    HttpServer server(app, options);
    if (!server.bind()) {
        std::fprintf(stderr, "pagora serve: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    // SIGTERM or SIGINT ends the program as closing every page would; a second one while the pages
    // write ends it at once. After a failed write the server serves on, and the next signal starts again.
    StopSignals signals;
    std::thread watcher([&] {
        while (signals.wait()) {
            // Taken anew in each round: with seen at 1, a count of 2 makes cut hold, while signals
            // from an earlier failed round do not.
            std::size_t seen = signals.count();
            if (server.end_on_signal([&] { return signals.count() > seen; })) {
                server.stop();
                return;
            }
        }
    });
    server.serve();
    // serve() may return while the watcher still waits for a signal, so it is released before the
    // join.
    signals.release();
    watcher.join();
    return 0;
}

}  // namespace pagora::ipc
