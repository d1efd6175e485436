// The loopback server's gate, which reads whole requests without a worker per connection, and the
// requests it hands to the workers.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ipc/http_gate.h"
#include "ipc/http_server_impl.h"

namespace pagora::ipc {

namespace {

/// A page's calls go one after another on a few kept-alive connections; every request passes the
/// guard, and a connection waits in the gate for its next request for `keep_alive_seconds`.
constexpr int keep_alive_requests = 1000;
constexpr int keep_alive_seconds = 5;
constexpr int io_timeout_ms = 5000;
/// How long a refused request's unread bytes are taken and dropped before its connection closes.
constexpr auto drain_time = std::chrono::seconds(2);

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

void HttpServer::Impl::wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_fd, &one, sizeof one);
}

/// A head that has already arrived whole is taken at once; the gate waits for the rest.
void HttpServer::Impl::admit(int fd) {
    if (stopping) {
        ::close(fd);
        return;
    }
    // Small answers must not wait for the peer's delayed acknowledgement of the previous segment.
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    Pending connection{fd, {}, Clock::now() + options.head_deadline};
    connection.requests_left = keep_alive_requests;
    {
        std::lock_guard lock(gate_mutex);
        arrived.push_back(std::move(connection));
    }
    wake();
}

void HttpServer::Impl::return_to_gate(int fd, int requests_left) {
    if (stopping) {
        close_connection(fd);
        return;
    }
    Pending connection{fd, {}, Clock::now() + std::chrono::seconds(keep_alive_seconds)};
    connection.known = true;
    connection.requests_left = requests_left;
    {
        std::lock_guard lock(gate_mutex);
        arrived.push_back(std::move(connection));
    }
    wake();
}

void HttpServer::Impl::refuse(Pending& connection, GateVerdict verdict) {
    std::string response = gate_answer(verdict, policy);
    [[maybe_unused]] ssize_t sent =
        ::send(connection.fd, response.data(), response.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(connection.fd, SHUT_WR);
    if (connection.need > 0) gate_body_bytes -= connection.need;
    connection.need = 0;
    connection.head.clear();
    connection.head.shrink_to_fit();
    connection.draining = true;
    connection.deadline = Clock::now() + drain_time;
}

/// Reads requests without blocking on any one connection; a whole request with the token goes to a
/// worker, one without is refused here, and one that is late or too long is dropped.
void HttpServer::Impl::run_gate() {
    std::deque<Pending> pending;
    std::vector<pollfd> entries;
    auto drop = [](Pending& connection) {
        close_connection(connection.fd);
        connection.fd = -1;
    };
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
                if (connection.draining || (connection.known && connection.head.empty())) {
                    // A refusal drained long enough, or a kept-alive connection that made no new request.
                    drop(connection);
                } else {
                    if (connection.need > 0) gate_body_bytes -= connection.need;
                    connection.need = 0;
                    answer_and_close(connection.fd, GateVerdict::late, policy);
                }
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
                // What has arrived already is taken at once.
                if (!read_head(connection)) continue;
                if (!connection.known) {
                    std::size_t unknown = std::count_if(pending.begin(), pending.end(),
                                                        [](const Pending& waiting) { return !waiting.known; });
                    if (unknown >= options.pending_cap) {
                        auto oldest = std::find_if(pending.begin(), pending.end(),
                                                   [](const Pending& waiting) { return !waiting.known; });
                        close_connection(oldest->fd);
                        pending.erase(oldest);
                    }
                }
                pending.push_back(std::move(connection));
            }
        }
    }
    for (Pending& connection : pending) close_connection(connection.fd);
}

/// Takes what has arrived of a request; answers true while the connection stays in the gate.
bool HttpServer::Impl::read_head(Pending& connection) {
    char chunk[65536];
    for (int reads = 0; reads < 16; ++reads) {
        ssize_t got = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        if (got <= 0) {
            if (connection.need > 0) gate_body_bytes -= connection.need;
            ::close(connection.fd);
            return false;
        }
        if (connection.draining) continue;
        std::size_t searched_from = connection.head.size() >= 3 ? connection.head.size() - 3 : 0;
        connection.head.append(chunk, static_cast<std::size_t>(got));
        if (connection.need == 0) {
            GateVerdict verdict = judge_head(connection.head, port, token, searched_from);
            if (verdict == GateVerdict::wait) continue;
            if (verdict != GateVerdict::admit) {
                refuse(connection, verdict);
                continue;
            }
            std::size_t head_end = connection.head.find("\r\n\r\n") + 4;
            AnnouncedBody body = announced_body(std::string_view(connection.head).substr(0, head_end));
            connection.known = true;
            if (!body.valid) {
                refuse(connection, GateVerdict::bad_request);
                continue;
            }
            if (body.length > options.max_request_body) {
                refuse(connection, GateVerdict::body_too_large);
                continue;
            }
            // A chunked body goes to a worker as it comes; the library bounds its length.
            std::size_t length = body.chunked ? 0 : static_cast<std::size_t>(body.length);
            if (gate_body_bytes + length > options.gate_body_budget) {
                refuse(connection, GateVerdict::busy);
                continue;
            }
            connection.need = head_end + length;
            gate_body_bytes += connection.need;
            connection.deadline = Clock::now() + options.body_deadline;
        }
        if (connection.head.size() >= connection.need) break;
    }
    if (connection.draining || connection.need == 0 || connection.head.size() < connection.need) return true;
    gate_body_bytes -= connection.need;
    int fd = connection.fd;
    int requests_left = connection.requests_left;
    workers->enqueue([this, fd, requests_left, bytes = std::move(connection.head)]() mutable {
        serve_connection(fd, std::move(bytes), requests_left);
    });
    return false;
}

/// One whole request of a connection that carried the token; a kept-alive connection then waits for
/// its next request in the gate, not here.
void HttpServer::Impl::serve_connection(int fd, std::string bytes, int requests_left) {
    ConnectionStream stream(fd, std::move(bytes), io_timeout_ms);
    while (requests_left > 0 && !stopping) {
        bool closed = false;
        bool kept = http.handle(stream, requests_left == 1, closed);
        --requests_left;
        if (!stream.flush() || !kept || closed) break;
        // Requests sent one after another without waiting are served here in turn.
        if (!stream.has_buffered()) return return_to_gate(fd, requests_left);
    }
    close_connection(fd);
}

}  // namespace pagora::ipc
