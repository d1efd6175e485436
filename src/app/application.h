/// Assembling the back end: the whole command table, the managed states and the hooks between subsystems.
#pragma once

#include <memory>

#include "ipc/back_end.h"

namespace pagora::app {

/// Builds the table and registers the managed states; within-call commands run on the command thread,
/// or on the caller's thread when `inline_within_call` is set (the one-shot command line).
std::unique_ptr<ipc::Application> build_application(bool inline_within_call);

}  // namespace pagora::app
