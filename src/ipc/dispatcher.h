/// Runs calls against the command table: within-call commands one at a time on the command thread,
/// task commands each on a worker thread of their own.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "ipc/command.h"

namespace pagora::ipc {

/// One thread that runs queued work in arrival order.
class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> work);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

class Dispatcher {
public:
    Dispatcher(const Registry& registry, const StateRegistry& states, bool inline_within_call = false);

    /// Hands the call to its command and answers true, or answers false for a name outside the table
    /// without answering the call.
    bool dispatch(Call call);
    /// As dispatch, but a name outside the table is rejected with "Command {} not found".
    void dispatch_or_reject(Call call);

    /// Reads the arguments, runs the body and answers the call on the calling thread.
    static void run_now(const CommandRow& row, const Call& call, const StateRegistry& states);

private:
    const Registry& registry_;
    const StateRegistry& states_;
    bool inline_within_call_;
    std::unique_ptr<SerialExecutor> command_thread_;
};

}  // namespace pagora::ipc
