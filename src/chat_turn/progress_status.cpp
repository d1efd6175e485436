/*
 * Reports on a slow model call by sending status events at set times until it is stopped or wakes
 * to find the call cancelled. ProgressStatusTask starts a thread whose stop token reaches
 * run_progress_status_task, which sleeps in wait_until between texts. The destructor goes through
 * abort, which requests the stop and joins, so the thread never outlives its object.
 */
#include "chat_turn/progress_status.h"

#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "chat_turn/chat_events.h"

namespace pagora::chat_turn {

namespace {

struct ScheduleStep {
    int units;
    const char* text;
};

constexpr ScheduleStep remote_schedule[] = {
    {15, "Still thinking…"},
    {30, "Still working on this — longer than usual…"},
    {60, "This is a big one — still going…"},
};
constexpr ScheduleStep local_schedule[] = {
    {15, "Processing prompt…"},
    {30, "Still loading — this can take a moment with local models…"},
    {60, "Still processing — large context or cold model start…"},
};

/// Waits until the deadline; false when the task was stopped meanwhile.
bool wait_until(std::stop_token& stop, std::chrono::steady_clock::time_point deadline) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate is always false and nothing notifies, so only the deadline or a stop request
    // ends the wait; a stop made earlier returns at once.
    woken.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

void run_progress_status_task(std::stop_token stop, const ipc::Channel& events, const CancelFlag& cancel,
                              bool local_model, std::chrono::milliseconds unit) {
    const auto started = std::chrono::steady_clock::now();
    const auto& schedule = local_model ? local_schedule : remote_schedule;
    for (const ScheduleStep& step : schedule) {
        // Deadlines count from started, so time spent sending does not push later steps back.
        if (!wait_until(stop, started + step.units * unit) || is_cancelled(cancel)) return;
        send_chat_event(events, ChatStreamEvent::status(step.text));
    }
    while (true) {
        // Counted from the end of the previous step.
        if (!wait_until(stop, std::chrono::steady_clock::now() + 30 * unit) || is_cancelled(cancel)) return;
        // Dividing durations gives whole units, rounded down: 90.4 seconds with a one-second unit
        // prints 90.
        auto elapsed = (std::chrono::steady_clock::now() - started) / unit;
        send_chat_event(events, ChatStreamEvent::status(fmt::format("Still working… ({}s)", elapsed)));
    }
}

ProgressStatusTask::ProgressStatusTask(ipc::Channel events, CancelFlag cancel, bool local_model,
                                       std::chrono::milliseconds unit)
    : thread_([events = std::move(events), cancel = std::move(cancel), local_model, unit](std::stop_token stop) {
          run_progress_status_task(std::move(stop), events, cancel, local_model, unit);
      }) {}

void ProgressStatusTask::abort() {
    // A second call, such as the destructor's after an explicit abort, finds nothing to join.
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

}  // namespace pagora::chat_turn
