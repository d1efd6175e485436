#include "ipc/http_transport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <httplib.h>
#include <sodium.h>

#include "files/asset_scope.h"
#include "ipc/application.h"
#include "ipc/ui_assets.h"
#include "json/record.h"

namespace pagora::ipc {

std::string content_security_policy() {
    return "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; object-src 'none'; "
           "base-uri 'self'; form-action 'self'; frame-ancestors 'self'";
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* token_header = "X-Pagora-Token";
constexpr const char* token_cookie = "pagora_token";
constexpr std::size_t head_limit = 16 * 1024;
constexpr int worker_count = 64;
constexpr int keep_alive_requests = 5;
constexpr int keep_alive_seconds = 5;
constexpr int io_timeout_ms = 5000;
constexpr const char* refusal = "Pagora: open the address that `pagora serve` printed.";

std::string random_token() {
    if (sodium_init() < 0) throw std::runtime_error("cannot initialise the random source");
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool same_secret(const std::string& given, const std::string& token) {
    return given.size() == token.size() && sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

std::string cookie_value(const std::string& cookies, const std::string& name) {
    std::size_t pos = 0;
    while (pos < cookies.size()) {
        std::size_t end = cookies.find(';', pos);
        if (end == std::string::npos) end = cookies.size();
        std::string pair = cookies.substr(pos, end - pos);
        std::size_t start = pair.find_first_not_of(' ');
        if (start != std::string::npos) pair = pair.substr(start);
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plus_is_space && text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

/// What the guard looks at in a request, read either by the gate from the raw head or from a parsed
/// request.
struct RequestHead {
    std::string path;
    std::string host;
    std::optional<std::string> origin;
    std::optional<std::string> header_token;
    std::optional<std::string> query_token;
    std::string cookies;
};

RequestHead head_of(const httplib::Request& request) {
    RequestHead head;
    head.path = request.path;
    head.host = request.get_header_value("Host");
    if (request.has_header("Origin")) head.origin = request.get_header_value("Origin");
    if (request.has_header(token_header)) head.header_token = request.get_header_value(token_header);
    if (request.has_param("token")) head.query_token = request.get_param_value("token");
    head.cookies = request.get_header_value("Cookie");
    return head;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

/// The head "METHOD TARGET VERSION\r\nName: value\r\n…\r\n\r\n"; nullopt when the request line is malformed.
std::optional<RequestHead> parse_head(std::string_view bytes) {
    std::size_t line_end = bytes.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    std::string_view line = bytes.substr(0, line_end);
    std::size_t first = line.find(' ');
    std::size_t last = line.rfind(' ');
    if (first == std::string_view::npos || last == first) return std::nullopt;
    std::string_view target = line.substr(first + 1, last - first - 1);
    RequestHead head;
    std::size_t question = target.find('?');
    head.path = percent_decoded(target.substr(0, question), false);
    if (question != std::string_view::npos) {
        std::string_view query = target.substr(question + 1);
        while (!query.empty()) {
            std::size_t amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            std::size_t equals = pair.find('=');
            if (!head.query_token && percent_decoded(pair.substr(0, equals), true) == "token") {
                head.query_token = equals == std::string_view::npos ? "" : percent_decoded(pair.substr(equals + 1), true);
            }
            if (amp == std::string_view::npos) break;
            query.remove_prefix(amp + 1);
        }
    }
    std::size_t pos = line_end + 2;
    bool has_host = false, has_cookie = false;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find("\r\n", pos);
        if (end == std::string_view::npos || end == pos) break;
        std::string_view header = bytes.substr(pos, end - pos);
        pos = end + 2;
        std::size_t colon = header.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = header.substr(0, colon);
        std::string value(trimmed(header.substr(colon + 1)));
        if (same_name(name, "Host") && !has_host) {
            head.host = value;
            has_host = true;
        } else if (same_name(name, "Origin") && !head.origin) {
            head.origin = value;
        } else if (same_name(name, token_header) && !head.header_token) {
            head.header_token = value;
        } else if (same_name(name, "Cookie") && !has_cookie) {
            head.cookies = value;
            has_cookie = true;
        }
    }
    return head;
}

/// Whether a request may reach the handlers: our own host and origin, and the token where each route
/// takes it (commands in the header, the event queue in the query, pages also in the cookie).
bool authorized(const RequestHead& head, int port, const std::string& token) {
    std::string own_ip = fmt::format("127.0.0.1:{}", port);
    std::string own_name = fmt::format("localhost:{}", port);
    if (head.host != own_ip && head.host != own_name) return false;
    if (head.origin && *head.origin != "http://" + own_ip && *head.origin != "http://" + own_name) return false;
    auto matches = [&token](const std::optional<std::string>& given) { return given && same_secret(*given, token); };
    if (head.path == "/ipc/invoke" || head.path == "/ipc/emit") return matches(head.header_token);
    if (head.path.rfind("/ipc/", 0) == 0) return matches(head.query_token);
    return matches(head.header_token) || matches(head.query_token) ||
           same_secret(cookie_value(head.cookies, token_cookie), token);
}

bool wait_for(int fd, short events, int timeout_ms) {
    pollfd entry{fd, events, 0};
    for (;;) {
        int ready = ::poll(&entry, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

void close_connection(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

/// The gate's own short answer, after which the connection is closed.
void answer_and_close(int fd, int status, const char* reason, std::string_view body, const std::string& policy) {
    std::string response = fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\n"
        "Content-Security-Policy: {}\r\nConnection: close\r\n\r\n{}",
        status, reason, body.size(), policy, body);
    [[maybe_unused]] ssize_t sent = ::send(fd, response.data(), response.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

/// A connection's bytes for the parser: the head the gate already read, then the socket.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, std::string buffered) : fd_(fd), buffer_(std::move(buffered)) {}

    bool has_buffered() const { return offset_ < buffer_.size(); }

    bool is_readable() const override { return has_buffered() || wait_for(fd_, POLLIN, io_timeout_ms); }
    bool is_writable() const override { return wait_for(fd_, POLLOUT, io_timeout_ms); }

    ssize_t read(char* ptr, size_t size) override {
        if (!has_buffered()) {
            if (!wait_for(fd_, POLLIN, io_timeout_ms)) return -1;
            buffer_.resize(4096);
            offset_ = 0;
            ssize_t got;
            do got = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            while (got < 0 && errno == EINTR);
            if (got <= 0) {
                buffer_.clear();
                return got;
            }
            buffer_.resize(static_cast<std::size_t>(got));
        }
        std::size_t count = std::min(size, buffer_.size() - offset_);
        std::memcpy(ptr, buffer_.data() + offset_, count);
        offset_ += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!wait_for(fd_, POLLOUT, io_timeout_ms)) return -1;
        ssize_t sent;
        do sent = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(::getsockname, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    int fd_;
    std::string buffer_;
    std::size_t offset_ = 0;

    void address_of(int (*query)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (query(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(address.sin_port);
    }
};

/// httplib's task queue, run on its listening thread: the accepted connection goes straight to the gate.
class InlineQueue : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

/// The routes and handlers; connections reach it only through the gate.
class GatedServer : public httplib::Server {
public:
    std::function<void(int fd)> on_accepted;

    /// The library listens with a backlog of 5; a burst of strangers must not keep the page's own
    /// connection waiting in the kernel, so the gate takes connections as fast as they come.
    void widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }

    bool handle(ConnectionStream& stream, bool last, bool& closed) {
        return process_request(stream, last, closed, [](httplib::Request&) {});
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        on_accepted(sock);
        return true;
    }
};

/// The messages waiting for one page's event stream.
struct ClientQueue {
    std::mutex mutex;
    std::deque<std::string> messages;
    Clock::time_point last_poll = Clock::now();
};

}  // namespace

struct HttpServer::Impl {
    Application& app;
    ServeOptions options;
    std::string token = random_token();
    std::string policy;
    int port = 0;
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

    std::mutex clients_mutex;
    std::map<std::string, std::shared_ptr<ClientQueue>> clients;

    Impl(Application& application, ServeOptions given)
        : app(application), options(std::move(given)), policy(content_security_policy()) {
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
        http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            // The library would compress every answer at brotli's slowest setting (seconds for the page's
            // script or a preview's pages); over a loopback connection plain bytes are the fastest. The
            // request is the server's own object, so dropping the header before the answer is written is sound.
            const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
            if (authorized(head_of(request), port, token)) return httplib::Server::HandlerResponse::Unhandled;
            response.status = 403;
            response.set_header("Connection", "close");
            response.set_content(refusal, "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        });
        http.Get("/ipc/poll", [this](const httplib::Request& request, httplib::Response& response) {
            poll(request, response);
        });
        http.Get("/ipc/shell", [this](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content(options.page_shell ? options.page_shell() : "null", "application/json");
        });
        http.Post("/ipc/invoke", [this](const httplib::Request& request, httplib::Response& response) {
            invoke(request, response);
        });
        http.Post("/ipc/emit", [this](const httplib::Request& request, httplib::Response& response) {
            emit(request, response);
        });
        http.Get("/asset", [](const httplib::Request& request, httplib::Response& response) {
            serve_data_file(request, response);
        });
        http.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            serve_asset(request, response);
        });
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
        subscription = app.events.subscribe([this](const std::string& name, const json::Json& payload) {
            json::Json message = json::Json::object();
            message["kind"] = "event";
            message["event"] = name;
            message["payload"] = payload;
            broadcast(json::dump(message));
        });
        if (options.on_listening) options.on_listening(address(), port);
        serving = true;
        if (!stopping) http.listen_after_bind();
        served = true;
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
                    answer_and_close(connection.fd, 408, "Request Timeout", "", policy);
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
        std::size_t end = connection.head.find("\r\n\r\n", searched_from);
        if (end == std::string::npos) {
            if (connection.head.size() <= head_limit) return true;
            answer_and_close(connection.fd, 431, "Request Header Fields Too Large", "", policy);
            return false;
        }
        auto head = parse_head(std::string_view(connection.head).substr(0, end + 4));
        if (!head) {
            answer_and_close(connection.fd, 400, "Bad Request", "", policy);
            return false;
        }
        if (!authorized(*head, port, token)) {
            answer_and_close(connection.fd, 403, "Forbidden", refusal, policy);
            return false;
        }
        int fd = connection.fd;
        workers->enqueue([this, fd, bytes = std::move(connection.head)]() mutable { serve_connection(fd, std::move(bytes)); });
        return false;
    }

    /// A connection whose first request carried the token: its requests, kept alive for a while.
    void serve_connection(int fd, std::string bytes) {
        ConnectionStream stream(fd, std::move(bytes));
        for (int count = keep_alive_requests; count > 0 && !stopping; --count) {
            if (!stream.has_buffered() && !wait_for(fd, POLLIN, keep_alive_seconds * 1000)) break;
            bool closed = false;
            if (!http.handle(stream, count == 1, closed) || closed) break;
        }
        close_connection(fd);
    }

    void serve_asset(const httplib::Request& request, httplib::Response& response) {
        std::string path = request.path == "/" ? "/index.html" : request.path;
        const ui::Asset* asset = ui::find_asset(path);
        if (!asset && path.find('.') == std::string::npos) asset = ui::find_asset("/index.html");
        if (!asset) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        if (request.has_param("token")) {
            response.set_header("Set-Cookie", fmt::format("{}={}; HttpOnly; SameSite=Strict; Path=/", token_cookie, token));
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(reinterpret_cast<const char*>(asset->data), asset->size, std::string(asset->mime));
    }

    /// "/asset?path=<absolute path>": an image of a project's assets folder (covers, entity images).
    static void serve_data_file(const httplib::Request& request, httplib::Response& response) {
        auto file = project_asset_in_scope(request.get_param_value("path"));
        std::ifstream in(file ? *file : std::filesystem::path(), std::ios::binary);
        if (!file || !in) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        response.set_header("Cache-Control", "no-store");
        response.set_content(body, asset_mime_type(*file));
    }

    std::shared_ptr<ClientQueue> client(const std::string& id) {
        std::lock_guard lock(clients_mutex);
        auto& slot = clients[id];
        if (!slot) slot = std::make_shared<ClientQueue>();
        return slot;
    }

    static void push(const std::shared_ptr<ClientQueue>& queue, std::string message) {
        std::lock_guard lock(queue->mutex);
        queue->messages.push_back(std::move(message));
    }

    void broadcast(const std::string& message) {
        std::vector<std::shared_ptr<ClientQueue>> queues;
        {
            std::lock_guard lock(clients_mutex);
            for (auto& [id, queue] : clients) queues.push_back(queue);
        }
        for (auto& queue : queues) push(queue, message);
    }

    /// Answers at once with every message waiting for the page (a JSON array, possibly empty). The page
    /// polls again at once after messages and after a short pause otherwise, so it never holds a
    /// request open and a loaded page goes idle.
    void poll(const httplib::Request& request, httplib::Response& response) {
        auto queue = client(request.get_param_value("client"));
        std::deque<std::string> ready;
        {
            std::lock_guard lock(queue->mutex);
            ready.swap(queue->messages);
            queue->last_poll = Clock::now();
        }
        std::string body = "[";
        for (std::size_t index = 0; index < ready.size(); ++index) {
            if (index) body += ',';
            body += ready[index];
        }
        body += ']';
        response.set_header("Cache-Control", "no-store");
        response.set_content(body, "application/json");
        forget_idle_clients();
    }

    /// Drops the queues of pages that stopped polling (closed tabs).
    void forget_idle_clients() {
        auto now = Clock::now();
        std::lock_guard lock(clients_mutex);
        for (auto it = clients.begin(); it != clients.end();) {
            std::lock_guard queue_lock(it->second->mutex);
            if (now - it->second->last_poll > std::chrono::minutes(2)) it = clients.erase(it);
            else ++it;
        }
    }

    void invoke(const httplib::Request& request, httplib::Response& response) {
        json::Document body = json::parse(request.body);
        if (body.syntax_error || !body.root.is_object() || !body.root.find("cmd") || !body.root.find("cmd")->is_string()) {
            response.status = 400;
            response.set_content("expected {\"cmd\": …, \"args\": {…}}", "text/plain");
            return;
        }
        Call call;
        call.command = body.root.find("cmd")->text;
        const json::Node* client_node = body.root.find("client");
        std::string client_id = client_node && client_node->is_string() ? client_node->text : "";
        const json::Node* window_node = body.root.find("window");
        if (window_node && window_node->is_string()) call.window_label = window_node->text;
        auto arguments = std::make_shared<json::Document>();
        if (const json::Node* args = body.root.find("args")) arguments->root = *args;
        else arguments->root.type = json::Node::Type::object;
        call.arguments = std::move(arguments);
        auto answer = std::make_shared<std::promise<std::pair<bool, json::Json>>>();
        call.reply.resolve = [answer](const json::Json& value) { answer->set_value({true, value}); };
        call.reply.reject = [answer](const json::Json& value) { answer->set_value({false, value}); };
        call.channels = [this, client_id](const json::Node* value, Channel& out) {
            static const std::string prefix = "__CHANNEL__:";
            if (!value || !value->is_string() || value->text.rfind(prefix, 0) != 0 || client_id.empty()) return false;
            std::string channel_id = value->text.substr(prefix.size());
            auto queue = client(client_id);
            out = Channel([queue, channel_id](const json::Json& message) {
                json::Json envelope = json::Json::object();
                envelope["kind"] = "channel";
                envelope["id"] = channel_id;
                envelope["message"] = message;
                push(queue, json::dump(envelope));
            });
            return true;
        };
        auto future = answer->get_future();
        app.dispatcher->dispatch_or_reject(std::move(call));
        auto [ok, value] = future.get();
        json::Json reply = json::Json::object();
        reply["ok"] = ok;
        reply["value"] = value;
        response.set_header("Cache-Control", "no-store");
        response.set_content(json::dump(reply), "application/json");
    }

    void emit(const httplib::Request& request, httplib::Response& response) {
        json::Document body = json::parse(request.body);
        const json::Node* name = body.syntax_error ? nullptr : body.root.find("event");
        if (!name || !name->is_string()) {
            response.status = 400;
            return;
        }
        const json::Node* payload = body.root.find("payload");
        app.events.emit(name->text, payload ? json::to_json_value(*payload) : json::Json());
        response.set_content("null", "application/json");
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
