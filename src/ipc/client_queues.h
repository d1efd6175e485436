/// The served pages' event queues: channel messages and application events wait here, per page, until
/// the page polls for them. A queue is bounded, and a page that stops polling is let go: its queue is
/// dropped and the streaming calls it started are cancelled.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pagora::ipc {

struct QueueLimits {
    /// The messages one page's queue holds; past either bound the oldest go first.
    std::size_t max_messages = 20000;
    std::size_t max_bytes = std::size_t{8} << 20;
    /// A page that has not polled for this long is taken to be gone (a closed tab). A hidden tab's
    /// timers still fire at least once a minute.
    std::chrono::milliseconds page_idle = std::chrono::minutes(2);
};

/// Counts the messages pushed into any queue of a server. A page that has taken its messages at a
/// count of at least N has every message that was pushed to it before the count reached N.
using PushCount = std::shared_ptr<std::atomic<std::uint64_t>>;

/// The messages waiting for one page.
class ClientQueue {
public:
    using Clock = std::chrono::steady_clock;

    explicit ClientQueue(QueueLimits limits, PushCount pushed = std::make_shared<std::atomic<std::uint64_t>>(0))
        : limits_(limits), pushed_(std::move(pushed)) {}

    /// Queues a message; a queue that has been dropped takes nothing.
    void push(std::string message);
    /// Every waiting message as one JSON array text (possibly "[]"); the page counts as polled now.
    /// `through`, when given, receives the push count at the take.
    std::string take_all(std::uint64_t* through = nullptr);
    Clock::time_point last_poll() const;
    /// The messages dropped at the bounds so far.
    std::size_t dropped() const;
    std::size_t waiting_bytes() const;
    /// The page was let go: its queue takes nothing more.
    bool closed() const;

    /// A call of this page whose channel streams until `cancel_command` stops it.
    void begin_stream(const std::string& cancel_command);
    void end_stream(const std::string& cancel_command);

private:
    friend class ClientQueues;
    /// Empties the queue for good; answers the cancel commands of the streams still running.
    std::vector<std::string> close();

    QueueLimits limits_;
    PushCount pushed_;
    mutable std::mutex mutex_;
    std::deque<std::string> messages_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
    bool closed_ = false;
    std::multiset<std::string> streams_;
    Clock::time_point last_poll_ = Clock::now();
};

/// Every page's queue by the page's client id.
class ClientQueues {
public:
    /// `cancel` runs the cancel command of a stream whose page is gone.
    explicit ClientQueues(QueueLimits limits = {}, std::function<void(const std::string&)> cancel = {})
        : limits_(limits), cancel_(std::move(cancel)) {}

    /// The page's queue, made on first use.
    std::shared_ptr<ClientQueue> client(const std::string& id);
    /// Puts a message in every page's queue.
    void broadcast(const std::string& message);
    /// Answers the page's poll; `through`, when given, receives the push count it covers.
    std::string poll(const std::string& id, std::uint64_t* through = nullptr);
    /// The push count now: a poll that covers it holds every message pushed before this call.
    std::uint64_t pushed() const { return pushed_->load(); }
    /// When the page last polled; nothing for a page that never polled or was let go.
    std::optional<ClientQueue::Clock::time_point> last_poll(const std::string& id) const;
    /// Drops the queues of pages that have stopped polling and cancels the streams they had running.
    void forget_idle();
    std::size_t page_count();

private:
    QueueLimits limits_;
    std::function<void(const std::string&)> cancel_;
    PushCount pushed_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ClientQueue>> clients_;
};

}  // namespace pagora::ipc
