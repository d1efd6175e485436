/*
 * Runs a call on a detached thread of its own, on the caller's thread, or on one serial thread, as
 * the command's mode and the inline flag decide. Each path ends in run_now, which turns the
 * command's result or exception into an answer through the call's reply callbacks. The serial
 * thread takes its work from a mutex-guarded queue and drains it before the destructor returns.
 */
#include "ipc/dispatcher.h"

#include <spdlog/spdlog.h>

#include "base/app_error.h"

namespace pagora::ipc {

SerialExecutor::SerialExecutor() {
    thread_ = std::thread([this] {
        while (true) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // The wait ends with an empty queue only when stopping, so work posted before the
                // destructor still runs.
                if (queue_.empty()) return;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            // The mutex is released here, so running work can post more without deadlocking.
            work();
        }
    });
}

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialExecutor::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

Dispatcher::Dispatcher(const Registry& registry, const StateRegistry& states, bool inline_within_call)
    : registry_(registry), states_(states), inline_within_call_(inline_within_call) {
    if (!inline_within_call_) command_thread_ = std::make_unique<SerialExecutor>();
}

void Dispatcher::run_now(const CommandRow& row, const Call& call, const StateRegistry& states) {
    Invocation invocation{call, states};
    try {
        json::Json value = row.run(invocation);
        // Text the command wrote is passed on unparsed if the reply takes text, and is otherwise
        // read back into a value.
        if (!invocation.text) call.reply.resolve(value);
        else if (call.reply.resolve_text) call.reply.resolve_text(std::move(*invocation.text));
        else call.reply.resolve(json::read_written(*invocation.text));
    } catch (const ArgumentError& error) {
        call.reply.reject(error.text());
    } catch (const AppError& error) {
        call.reply.reject(error.to_json());
    } catch (const std::exception& error) {
        spdlog::error("command {} failed unexpectedly: {}", call.command, error.what());
        call.reply.reject(std::string(error.what()));
    }
}

bool Dispatcher::dispatch(Call call) {
    const CommandRow* row = registry_.find(call.command);
    if (!row) return false;
    if (row->mode == RunMode::task) {
        // Nothing joins this thread, and it holds a row pointer and a states reference: registry
        // and states must outlive every running task.
        std::thread([row, call = std::move(call), &states = states_] { run_now(*row, call, states); }).detach();
    } else if (inline_within_call_) {
        run_now(*row, call, states_);
    } else {
        command_thread_->post([row, call = std::move(call), &states = states_] { run_now(*row, call, states); });
    }
    return true;
}

void Dispatcher::dispatch_or_reject(Call call) {
    // Both are copied first, because the call is moved away before the name is known to be
    // missing.
    auto reject = call.reply.reject;
    std::string name = call.command;
    if (!dispatch(std::move(call))) reject("Command " + name + " not found");
}

}  // namespace pagora::ipc
