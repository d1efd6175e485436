/// SIGTERM and SIGINT for a process without a main loop of its own: the handler only counts the signal
/// and wakes a waiting thread, which then ends the program as the author would.
#pragma once

#include <cstddef>

namespace pagora::ipc {

class StopSignals {
public:
    /// Takes SIGTERM and SIGINT over for the life of this object (one at a time per process).
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// Blocks until a signal arrives (true) or `release` was called (false).
    bool wait();
    /// How many signals have arrived so far.
    std::size_t count() const;
    /// Ends every wait, now and later.
    void release();

private:
    int pipe_[2] = {-1, -1};
};

}  // namespace pagora::ipc
