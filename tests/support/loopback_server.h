/// A small HTTP server on 127.0.0.1 for tests that talk to real peers: routes are cpp-httplib
/// handlers, and every request is recorded, parsed and as the exact bytes that arrived.
#pragma once

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

namespace pagora::testing {

struct SeenRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

/// One request as its bytes arrived: the request line, the header lines in order, and the body.
struct RawRequest {
    std::string bytes;
    std::string request_line;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    /// The value of the first header of that name, compared without letter case; empty when absent.
    std::string header(const std::string& name) const {
        for (const auto& [key, value] : headers) {
            if (key.size() == name.size() &&
                std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
                return value;
            }
        }
        return {};
    }
    /// The names of the headers in the order they were sent.
    std::vector<std::string> header_names() const {
        std::vector<std::string> names;
        for (const auto& header : headers) names.push_back(header.first);
        return names;
    }
};

/// Splits the bytes of one connection at the end of its first request's header block.
inline RawRequest parse_raw_request(std::string bytes) {
    RawRequest out;
    out.bytes = bytes;
    std::size_t head_end = bytes.find("\r\n\r\n");
    std::string head = bytes.substr(0, head_end);
    if (head_end != std::string::npos) out.body = bytes.substr(head_end + 4);
    std::size_t line_end = head.find("\r\n");
    out.request_line = head.substr(0, line_end);
    while (line_end != std::string::npos) {
        std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
        std::size_t colon = line.find(':');
        std::size_t value_start = line.find_first_not_of(' ', colon + 1);
        out.headers.emplace_back(line.substr(0, colon), value_start == std::string::npos ? "" : line.substr(value_start));
    }
    return out;
}

/// A TCP socket listening on 127.0.0.1 at a port the system picks; fd is -1 when it could not listen.
struct LoopbackListener {
    int fd = -1;
    int port = 0;
};

inline LoopbackListener listen_on_loopback(int backlog) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return {};
    }
    return {fd, ntohs(address.sin_port)};
}

class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer() = default;
    ~LoopbackServer() { stop(); }

    /// Routes whose requests are recorded before the handler answers.
    void get(const std::string& pattern, Handler handler) { server_.Get(pattern, recorded(std::move(handler))); }
    void post(const std::string& pattern, Handler handler) { server_.Post(pattern, recorded(std::move(handler))); }

    /// Starts listening; answers the base address "http://127.0.0.1:PORT". Connections pass through a
    /// relay in front of the routes, which keeps the bytes each connection sent.
    std::string start() {
        backend_port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        LoopbackListener listener = listen_on_loopback(64);
        listen_fd_ = listener.fd;
        port_ = listener.port;
        accept_thread_ = std::thread([this] { accept_loop(); });
        return base_url();
    }
    void stop() {
        if (!thread_.joinable()) return;
        stopping_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        accept_thread_.join();
        ::close(listen_fd_);
        std::vector<std::thread> relays;
        {
            std::lock_guard lock(mutex_);
            relays.swap(relays_);
        }
        for (std::thread& relay : relays) relay.join();
        server_.stop();
        thread_.join();
    }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<SeenRequest> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    /// The bytes each connection sent, in the order the connections were accepted.
    std::vector<RawRequest> raw_requests() {
        std::lock_guard lock(mutex_);
        std::vector<RawRequest> out;
        for (const std::string& bytes : raw_) out.push_back(parse_raw_request(bytes));
        return out;
    }
    std::vector<std::string> seen_paths() {
        std::vector<std::string> paths;
        for (const SeenRequest& request : seen()) paths.push_back(request.method + " " + request.path);
        return paths;
    }

private:
    static sockaddr_in loopback_address(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    void accept_loop() {
        while (!stopping_) {
            int client = ::accept(listen_fd_, nullptr, nullptr);
            if (client < 0) return;
            std::lock_guard lock(mutex_);
            std::size_t slot = raw_.size();
            raw_.emplace_back();
            relays_.emplace_back([this, client, slot] { relay(client, slot); });
        }
    }

    /// Copies both directions between the client and the routes until both have finished.
    void relay(int client, std::size_t slot) {
        int backend = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback_address(backend_port_);
        if (::connect(backend, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(backend);
            ::close(client);
            return;
        }
        bool client_open = true;
        bool backend_open = true;
        char buffer[16384];
        while ((client_open || backend_open) && !(stopping_ && !client_open)) {
            pollfd fds[2] = {{client, static_cast<short>(client_open ? POLLIN : 0), 0},
                             {backend, static_cast<short>(backend_open ? POLLIN : 0), 0}};
            if (::poll(fds, 2, 100) < 0) break;
            if (stopping_ && fds[0].revents == 0 && fds[1].revents == 0) break;
            if (client_open && fds[0].revents) {
                ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
                if (count <= 0) {
                    client_open = false;
                    ::shutdown(backend, SHUT_WR);
                } else {
                    {
                        std::lock_guard lock(mutex_);
                        raw_[slot].append(buffer, static_cast<std::size_t>(count));
                    }
                    ::send(backend, buffer, static_cast<std::size_t>(count), MSG_NOSIGNAL);
                }
            }
            if (backend_open && fds[1].revents) {
                ssize_t count = ::recv(backend, buffer, sizeof buffer, 0);
                if (count <= 0) {
                    backend_open = false;
                    ::shutdown(client, SHUT_WR);
                } else {
                    ::send(client, buffer, static_cast<std::size_t>(count), MSG_NOSIGNAL);
                }
            }
        }
        ::close(backend);
        ::close(client);
    }

    Handler recorded(Handler handler) {
        return [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                seen_.push_back({request.method, request.path, request.body, request.headers});
            }
            handler(request, response);
        };
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    int backend_port_ = 0;
    int listen_fd_ = -1;
    std::thread accept_thread_;
    std::atomic<bool> stopping_ = false;
    std::vector<std::thread> relays_;
    std::vector<std::string> raw_;
    std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

/// A base address where nothing listens: a port the system just handed out and took back.
inline std::string dead_base_url() {
    LoopbackListener listener = listen_on_loopback(1);
    ::close(listener.fd);
    return "http://127.0.0.1:" + std::to_string(listener.port);
}

}  // namespace pagora::testing
