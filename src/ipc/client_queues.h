/// The served pages' event queues: channel messages and application events wait here, per page, until
/// the page polls for them.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace pagora::ipc {

/// The messages waiting for one page.
class ClientQueue {
public:
    using Clock = std::chrono::steady_clock;

    void push(std::string message);
    /// Every waiting message as one JSON array text (possibly "[]"); the page counts as polled now.
    std::string take_all();
    Clock::time_point last_poll() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::string> messages_;
    Clock::time_point last_poll_ = Clock::now();
};

/// Every page's queue by the page's client id.
class ClientQueues {
public:
    /// The page's queue, made on first use.
    std::shared_ptr<ClientQueue> client(const std::string& id);
    /// Puts a message in every page's queue.
    void broadcast(const std::string& message);
    /// Answers the page's poll; pages that have stopped polling (closed tabs) are forgotten.
    std::string poll(const std::string& id);

private:
    void forget_idle();

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ClientQueue>> clients_;
};

}  // namespace pagora::ipc
