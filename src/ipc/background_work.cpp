/*
 * Detached threads are tracked by one shared count rather than by handles: starting work raises
 * it, each thread lowers it when its work ends, and a waiter sleeps until it reaches zero or the
 * time limit passes.
 */
#include "ipc/background_work.h"
#include "base/best_effort.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

using pagora::base::AnyFailure;
using pagora::base::best_effort;

namespace pagora::ipc {
namespace {

struct Running {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t count = 0;
};

// Never destroyed: a thread may still finish while static objects are being torn down.
Running& running() {
    static auto* state = new Running;
    return *state;
}

}  // namespace

void start_background_work(std::function<void()> work) {
    Running& state = running();
    {
        // Counted before the thread exists, so a wait that follows at once already sees this work.
        std::lock_guard lock(state.mutex);
        ++state.count;
    }
    std::thread([work = std::move(work), &state] {
        best_effort<AnyFailure>("run background work", [&] {
            work();
        });
        // Reached even when the work throws, since the exception ends inside best_effort.
        std::lock_guard lock(state.mutex);
        if (--state.count == 0) state.idle.notify_all();
    }).detach();
}

bool wait_for_background_work(std::chrono::milliseconds limit) {
    Running& state = running();
    std::unique_lock lock(state.mutex);
    return state.idle.wait_for(lock, limit, [&] { return state.count == 0; });
}

}  // namespace pagora::ipc
