/// Where the loopback server meets the HTTP library (cpp-httplib 0.11). What it relies on:
/// - `Server::process_and_close_socket` is called, through the task queue that `new_task_queue` makes,
///   with every accepted socket; overriding it hands the socket to our gate instead of a library worker.
/// - `Server::process_request(stream, last, closed, setup)` reads, routes and answers exactly one
///   request through any `Stream`, so a connection that the gate has partly read can be resumed.
/// - `svr_sock_` is the listening socket once bound (its backlog is widened here).
/// - The library writes an answer's head and body in separate `Stream::write` calls, and may write an
///   interim answer ("100 Continue") before reading a body: `ConnectionStream` gathers writes and sends
///   them before it reads or when the request is done, so an answer leaves in one piece.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <httplib.h>

namespace pagora::ipc {

/// Waits for the socket to become readable or writable; false on time-out.
bool wait_for_socket(int fd, short events, int timeout_ms);

/// A connection's bytes for the library: the head the gate already read, then the socket.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, std::string buffered, int timeout_ms);

    bool has_buffered() const { return offset_ < buffer_.size(); }
    /// Sends what the writes have gathered; false when the connection failed.
    bool flush();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    bool send_all(const char* data, std::size_t size);

    int fd_;
    int timeout_ms_;
    std::string buffer_;
    std::size_t offset_ = 0;
    std::string out_;
    bool broken_ = false;
};

/// The library's task queue, run on its listening thread: an accepted connection goes straight on.
class InlineQueue : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

/// The routes and handlers; connections reach it only through `on_accepted` and `handle`.
class GatedServer : public httplib::Server {
public:
    /// Gets every accepted socket, and owns it from then on.
    std::function<void(int fd)> on_accepted;

    /// The library listens with a backlog of 5; a burst of strangers must not keep the page's own
    /// connection waiting in the kernel, so the gate takes connections as fast as they come.
    void widen_backlog();

    /// Serves one request of the connection; false when the connection must close.
    bool handle(ConnectionStream& stream, bool last, bool& closed);

private:
    bool process_and_close_socket(socket_t sock) override;
};

}  // namespace pagora::ipc
