/// What ends the process on an unrecoverable error: a message on stderr and exit status 101.
#pragma once

namespace pagora::app {

/// Exit status of a fatal error.
constexpr int fatal_exit_status = 101;

/// Installs, once, a handler of crashes that runs on a stack of its own (so a stack overflow is
/// reported too) and a handler of uncaught exceptions; both print a line and exit with status 101.
void install_fatal_error_handlers();

}  // namespace pagora::app
