/// Work that outlives the command that started it but not the process: each piece runs on a thread of
/// its own, and the process waits for what is still running before it exits.
#pragma once

#include <chrono>
#include <functional>

namespace pagora::ipc {

/// Runs `work` on a detached thread; an exception it throws is dropped.
void start_background_work(std::function<void()> work);

/// Waits until no background work is running or `limit` has passed; answers true when none is left.
bool wait_for_background_work(std::chrono::milliseconds limit);

}  // namespace pagora::ipc
