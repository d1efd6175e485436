/*
 * Turns crash signals and uncaught exceptions into one line on stderr and a fixed exit status.
 * Both handlers leave at once, without running destructors or exit handlers, since the process
 * state can no longer be relied on.
 */
#include "app/fatal_errors.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include <unistd.h>

namespace pagora::app {

namespace {

void on_crash(int signal_number) {
    // The last branch needs no test because only these four signals are installed; a fifth needs a
    // name here too.
    const char* name = signal_number == SIGSEGV ? "SIGSEGV" : signal_number == SIGBUS ? "SIGBUS"
                       : signal_number == SIGFPE ? "SIGFPE" : "SIGILL";
    // Only async-signal-safe calls here.
    const char prefix[] = "pagora: fatal error: ";
    // The size less one leaves out the terminating zero.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    written = ::write(STDERR_FILENO, name, std::strlen(name));
    written = ::write(STDERR_FILENO, "\n", 1);
    ::_exit(fatal_exit_status);
}

void on_terminate() {
    const char* what = "unknown error";
    // Empty when terminate was reached without an exception, as when a joinable thread is
    // destroyed.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "pagora: fatal error: %s\n", error.what());
            std::fflush(stderr);
            std::_Exit(fatal_exit_status);
        } catch (...) {
            // Not an exception: nothing more to say than "unknown error", written below.
        }
    }
    std::fprintf(stderr, "pagora: fatal error: %s\n", what);
    std::fflush(stderr);
    std::_Exit(fatal_exit_status);
}

}  // namespace

void install_fatal_error_handlers() {
    std::set_terminate(on_terminate);
#if !defined(__SANITIZE_ADDRESS__)
    // 20480 bytes beyond the system's minimum for handling a stack overflow on the main thread.
    static std::vector<char> alternate(20480 + SIGSTKSZ);
    stack_t stack{};
    stack.ss_sp = alternate.data();
    stack.ss_size = alternate.size();
    // On failure the terminate handler stays installed and the signals keep their previous
    // handling.
    if (sigaltstack(&stack, nullptr) != 0) return;
    struct sigaction action {};
    action.sa_handler = on_crash;
    // Without this flag the handler would run on the overflowed stack and fault again.
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal_number, &action, nullptr);
#endif
}

}  // namespace pagora::app
