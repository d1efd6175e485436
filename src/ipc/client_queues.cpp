/*
 * Messages are buffered per page and handed over as one batch when the page polls. A push appends
 * and trims to the limits; a poll empties the page's queue, renews its poll time and then sweeps
 * out idle pages, closing their queues and running the cancel commands of their registered
 * streams. The map's lock may be held while a queue's lock is taken, so code holding a queue's
 * lock must not call into the map.
 */
#include "ipc/client_queues.h"

#include <malloc.h>

namespace pagora::ipc {

void ClientQueue::push(std::string message) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // Counted under the queue's lock, so a take that reads the count has every message counted before.
    pushed_->fetch_add(1);
    bytes_ += message.size();
    messages_.push_back(std::move(message));
    // The newest message stays even when it alone is over the byte bound: with max_bytes at 8 MiB,
    // a 9 MiB push drops everything before it and is kept.
    while (messages_.size() > 1 && (messages_.size() > limits_.max_messages || bytes_ > limits_.max_bytes)) {
        bytes_ -= messages_.front().size();
        messages_.pop_front();
        ++dropped_;
    }
}

std::string ClientQueue::take_all(std::uint64_t* through) {
    std::deque<std::string> ready;
    {
        std::lock_guard lock(mutex_);
        if (through) *through = pushed_->load();
        // Swapping the messages out keeps the lock short, as the text is joined after its release.
        // Messages are inserted unescaped, so each must already be JSON text: 1 and {} become
        // [1,{}].
        ready.swap(messages_);
        bytes_ = 0;
        last_poll_ = Clock::now();
    }
    std::string body = "[";
    for (std::size_t index = 0; index < ready.size(); ++index) {
        if (index) body += ',';
        body += ready[index];
    }
    body += ']';
    return body;
}

ClientQueue::Clock::time_point ClientQueue::last_poll() const {
    std::lock_guard lock(mutex_);
    return last_poll_;
}

std::size_t ClientQueue::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::size_t ClientQueue::waiting_bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

bool ClientQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void ClientQueue::begin_stream(const std::string& cancel_command) {
    std::lock_guard lock(mutex_);
    streams_.insert(cancel_command);
}

void ClientQueue::end_stream(const std::string& cancel_command) {
    std::lock_guard lock(mutex_);
    auto found = streams_.find(cancel_command);
    // Erasing by iterator removes one entry; erasing by value would also forget other streams with
    // the same cancel command.
    if (found != streams_.end()) streams_.erase(found);
}

std::vector<std::string> ClientQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    std::deque<std::string>().swap(messages_);
    bytes_ = 0;
    std::vector<std::string> cancels(streams_.begin(), streams_.end());
    streams_.clear();
    return cancels;
}

std::shared_ptr<ClientQueue> ClientQueues::client(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto& slot = clients_[id];
    // A new queue's poll time starts at its construction, so a page has the full idle period to
    // make its first poll.
    if (!slot) slot = std::make_shared<ClientQueue>(limits_, pushed_);
    return slot;
}

void ClientQueues::broadcast(const std::string& message) {
    std::vector<std::shared_ptr<ClientQueue>> queues;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, queue] : clients_) queues.push_back(queue);
    }
    // Pushed outside the map's lock from shared pointers; a queue closed in the meantime ignores
    // the message.
    for (auto& queue : queues) queue->push(message);
}

std::string ClientQueues::poll(const std::string& id, std::uint64_t* through) {
    // Taking comes before the sweep, so a page returning after a long pause renews its time first.
    std::string body = client(id)->take_all(through);
    forget_idle();
    return body;
}

std::optional<ClientQueue::Clock::time_point> ClientQueues::last_poll(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = clients_.find(id);
    if (found == clients_.end()) return std::nullopt;
    return found->second->last_poll();
}

void ClientQueues::forget_idle() {
    auto now = ClientQueue::Clock::now();
    std::vector<std::shared_ptr<ClientQueue>> gone;
    {
        std::lock_guard lock(mutex_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (now - it->second->last_poll() >= limits_.page_idle) {
                gone.push_back(std::move(it->second));
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& queue : gone) {
        // Runs with no lock held, so a cancel command may itself use these queues without
        // deadlock.
        for (const std::string& command : queue->close()) {
            if (cancel_) cancel_(command);
        }
    }
    // Many small messages freed give their memory back to the system only when asked.
    if (!gone.empty()) ::malloc_trim(0);
}

std::size_t ClientQueues::page_count() {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

}  // namespace pagora::ipc
