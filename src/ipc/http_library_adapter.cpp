/*
 * Lets the HTTP library serve connections that were accepted and partly read elsewhere.
 * GatedServer passes each accepted socket to on_accepted instead of serving it, and handle later
 * runs the library's request processing over a ConnectionStream. The stream hands out the bytes
 * already received before reading the socket, and gathers small writes until a flush. Once a send
 * fails, the stream stays broken and refuses further output.
 */
#include "ipc/http_library_adapter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace pagora::ipc {

namespace {

/// Writes up to this size are gathered; a larger body goes out as it comes.
constexpr std::size_t gather_limit = 1 << 20;

void address_of(int fd, int (*query)(int, sockaddr*, socklen_t*), std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // On failure ip and port keep the caller's values.
    if (query(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(address.sin_port);
}

}  // namespace

bool wait_for_socket(int fd, short events, int timeout_ms) {
    pollfd entry{fd, events, 0};
    for (;;) {
        int ready = ::poll(&entry, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        // A hang-up or socket error also counts as ready, so the recv or send that follows reports
        // it.
        return ready > 0;
    }
}

ConnectionStream::ConnectionStream(int fd, std::string buffered, int timeout_ms)
    : fd_(fd), timeout_ms_(timeout_ms), buffer_(std::move(buffered)) {}

// Buffered bytes are checked first, because poll sees only what is still in the kernel.
bool ConnectionStream::is_readable() const { return has_buffered() || wait_for_socket(fd_, POLLIN, timeout_ms_); }
bool ConnectionStream::is_writable() const { return !broken_ && wait_for_socket(fd_, POLLOUT, timeout_ms_); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (!has_buffered()) {
        // An interim answer gathered so far must reach the client before we wait for its body.
        if (!flush()) return -1;
        if (!wait_for_socket(fd_, POLLIN, timeout_ms_)) return -1;
        buffer_.resize(4096);
        offset_ = 0;
        ssize_t got;
        do got = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
        while (got < 0 && errno == EINTR);
        if (got <= 0) {
            // The buffer was just grown to 4096 filler bytes; without clearing it, they would be
            // taken for received data. The caller gets 0 at the end of the stream and -1 on an
            // error.
            buffer_.clear();
            return got;
        }
        buffer_.resize(static_cast<std::size_t>(got));
    }
    // May return less than asked: with 30 bytes buffered, a request for 100 gets 30 and does not
    // wait for more.
    std::size_t count = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, count);
    offset_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (broken_) return -1;
    // Success here means gathered, not sent. With 1,000,000 bytes held, 48,576 more just fit the
    // limit of 1,048,576.
    if (out_.size() + size <= gather_limit) {
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    // The gathered bytes go first to keep the output in order.
    if (!flush() || !send_all(ptr, size)) return -1;
    return static_cast<ssize_t>(size);
}

bool ConnectionStream::flush() {
    if (broken_) return false;
    if (out_.empty()) return true;
    bool sent = send_all(out_.data(), out_.size());
    out_.clear();
    return sent;
}

bool ConnectionStream::send_all(const char* data, std::size_t size) {
    while (size > 0) {
        // The timeout covers each wait, not the whole transfer, so a slow client that keeps
        // reading is not cut off.
        if (!wait_for_socket(fd_, POLLOUT, timeout_ms_)) {
            broken_ = true;
            return false;
        }
        ssize_t sent;
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would by
        // default end the process.
        do sent = ::send(fd_, data, size, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (sent <= 0) {
            broken_ = true;
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const { address_of(fd_, ::getpeername, ip, port); }
void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const { address_of(fd_, ::getsockname, ip, port); }

// Calls listen again on the server's socket to raise its backlog, so the socket must be bound by
// then.
void GatedServer::widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }

bool GatedServer::handle(ConnectionStream& stream, bool last, bool& closed) {
    return process_request(stream, last, closed, [](httplib::Request&) {});
}

bool GatedServer::process_and_close_socket(socket_t sock) {
    // The socket is not closed here, despite the method's name: on_accepted takes over
    // responsibility for it.
    on_accepted(sock);
    return true;
}

}  // namespace pagora::ipc
