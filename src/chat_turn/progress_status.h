/// The companion task that tells the author a slow model is still working.
#pragma once

#include <chrono>
#include <stop_token>
#include <thread>

#include "chat_turn/chat_generation_state.h"
#include "ipc/channel.h"

namespace pagora::chat_turn {

/// Sends the schedule's "status" texts at 15, 30 and 60 units after its start, then "Still working…
/// ({}s)" every 30 units; ends when stopped or when it wakes to find the cancel flag set. A unit is a
/// second except in tests.
void run_progress_status_task(std::stop_token stop, const ipc::Channel& events, const CancelFlag& cancel,
                              bool local_model, std::chrono::milliseconds unit = std::chrono::seconds(1));

/// Runs the task on a thread of its own while it lives; leaving the scope aborts it, on every way out
/// of the model call it watches.
class ProgressStatusTask {
public:
    ProgressStatusTask(ipc::Channel events, CancelFlag cancel, bool local_model,
                       std::chrono::milliseconds unit = std::chrono::seconds(1));
    ~ProgressStatusTask() { abort(); }
    ProgressStatusTask(const ProgressStatusTask&) = delete;
    ProgressStatusTask& operator=(const ProgressStatusTask&) = delete;

    /// Stops the task; it sends nothing after this returns.
    void abort();

private:
    std::jthread thread_;
};

}  // namespace pagora::chat_turn
