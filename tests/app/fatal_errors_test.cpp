/*
 * Provokes an uncaught exception and a stack overflow in death-test child processes, and checks
 * that each exits with 101 and names its cause on stderr.
 */
#include <exception>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/fatal_errors.h"

using pagora::app::install_fatal_error_handlers;

namespace pagora {
namespace {

[[noreturn]] void overflow(int depth) {
    // The volatile accesses cannot be dropped, so the frame is really used and the recursion runs
    // off the stack.
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    overflow(depth + frame[0] + 1);
}

TEST(FatalErrors, UncaughtExceptionsAndCrashesExitWith101) {
    // Re-executes the test program for each child instead of continuing from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            install_fatal_error_handlers();
            try {
                throw std::runtime_error("building the application failed");
            } catch (...) {
                std::terminate();  // what an exception escaping main or a thread comes to
            }
        },
        ::testing::ExitedWithCode(101), "pagora: fatal error: building the application failed");
#if !defined(__SANITIZE_ADDRESS__)
    // Left out under AddressSanitizer, which handles SIGSEGV itself.
    EXPECT_EXIT(
        {
            install_fatal_error_handlers();
            overflow(0);
        },
        ::testing::ExitedWithCode(101), "pagora: fatal error: SIGSEGV");
#endif
}

}  // namespace
}  // namespace pagora
