// The loopback server's gate, which reads request heads without a worker per connection, and the
// requests of the connections it admits.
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
/// guard, and an idle connection lets go of its worker after `keep_alive_seconds`.
constexpr int keep_alive_requests = 1000;
constexpr int keep_alive_seconds = 5;
constexpr int io_timeout_ms = 5000;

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
    if (!read_head(connection)) return;
    {
        std::lock_guard lock(gate_mutex);
        arrived.push_back(std::move(connection));
    }
    wake();
}

/// Reads request heads without blocking on any one connection; a complete head with the token goes
/// to a worker, one without is refused here, and a head that is late or too long is dropped.
void HttpServer::Impl::run_gate() {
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
bool HttpServer::Impl::read_head(Pending& connection) {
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
void HttpServer::Impl::serve_connection(int fd, std::string bytes) {
    ConnectionStream stream(fd, std::move(bytes), io_timeout_ms);
    for (int count = keep_alive_requests; count > 0 && !stopping; --count) {
        if (!stream.has_buffered() && !wait_for_socket(fd, POLLIN, keep_alive_seconds * 1000)) break;
        bool closed = false;
        bool kept = http.handle(stream, count == 1, closed);
        if (!stream.flush() || !kept || closed) break;
    }
    close_connection(fd);
}

}  // namespace pagora::ipc
