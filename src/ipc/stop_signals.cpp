/*
 * Turns SIGTERM and SIGINT into bytes on a pipe, so an ordinary thread can block in `wait` and act
 * outside the handler. The handler writes 's' and `release` writes 'r', which is how `wait` tells
 * a signal from being let go. The handler reaches the pipe through file-level variables, so only
 * one object should exist at a time.
 */
#include "ipc/stop_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace pagora::ipc {

namespace {

std::atomic<int> wake_fd{-1};
std::atomic<std::size_t> arrived{0};
struct sigaction previous_term {}, previous_interrupt {};

void on_signal(int) {
    // `write` may change `errno`, which the interrupted code may be about to read.
    int saved = errno;
    arrived.fetch_add(1);
    char byte = 's';
    if (int fd = wake_fd.load(); fd >= 0) {
        ssize_t written = ::write(fd, &byte, 1);
        (void)written;
    }
    errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
    arrived.store(0);
    // Set before the handlers are installed, so the first signal already finds the pipe.
    wake_fd.store(pipe_[1]);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previous_term);
    ::sigaction(SIGINT, &action, &previous_interrupt);
}

StopSignals::~StopSignals() {
    ::sigaction(SIGTERM, &previous_term, nullptr);
    ::sigaction(SIGINT, &previous_interrupt, nullptr);
    wake_fd.store(-1);
    for (int fd : pipe_) {
        if (fd >= 0) ::close(fd);
    }
}

bool StopSignals::wait() {
    if (pipe_[0] < 0) return false;
    char byte = 0;
    for (;;) {
        ssize_t got = ::read(pipe_[0], &byte, 1);
        if (got == 1) return byte == 's';
        if (got < 0 && errno == EINTR) continue;
        return false;
    }
}

// Counts signals even when no pipe could be made.
std::size_t StopSignals::count() const { return arrived.load(); }

void StopSignals::release() {
    char byte = 'r';
    if (pipe_[1] >= 0) {
        ssize_t written = ::write(pipe_[1], &byte, 1);
        (void)written;
    }
}

}  // namespace pagora::ipc
