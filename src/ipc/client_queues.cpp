#include "ipc/client_queues.h"

#include <vector>

namespace pagora::ipc {

namespace {

/// A page that has not polled for this long is taken to be closed.
constexpr auto idle_page = std::chrono::minutes(2);

}  // namespace

void ClientQueue::push(std::string message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
}

std::string ClientQueue::take_all() {
    std::deque<std::string> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(messages_);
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

std::shared_ptr<ClientQueue> ClientQueues::client(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto& slot = clients_[id];
    if (!slot) slot = std::make_shared<ClientQueue>();
    return slot;
}

void ClientQueues::broadcast(const std::string& message) {
    std::vector<std::shared_ptr<ClientQueue>> queues;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, queue] : clients_) queues.push_back(queue);
    }
    for (auto& queue : queues) queue->push(message);
}

std::string ClientQueues::poll(const std::string& id) {
    std::string body = client(id)->take_all();
    forget_idle();
    return body;
}

void ClientQueues::forget_idle() {
    auto now = ClientQueue::Clock::now();
    std::lock_guard lock(mutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (now - it->second->last_poll() > idle_page) it = clients_.erase(it);
        else ++it;
    }
}

}  // namespace pagora::ipc
