/*
 * Carries streamed events and one final response between two threads. Both ends of a channel share
 * one state, guarded by its mutex, with a single condition variable for both directions. Closing
 * an end sets its gone flag, wakes the other and drops the state, so calls on a closed or
 * moved-from end return at once. Events already queued outlive the sender but are thrown away when
 * the receiver closes. The one-shot works the same way with a single value in place of the queue.
 */
#include "providers/streams/stream_events.h"

namespace pagora::providers {

StreamEventSender& StreamEventSender::operator=(StreamEventSender&& other) noexcept {
    if (this != &other) {
        // The old channel is closed first, or its receiver would wait for a sender that no longer
        // exists.
        close();
        state_ = std::move(other.state_);
        batching_ = std::exchange(other.batching_, false);
    }
    return *this;
}

bool StreamEventSender::send(ProviderStreamEvent event) {
    if (!state_) return false;
    std::unique_lock lock(state_->mutex);
    if (!state_->receiver_gone && state_->queue.size() >= state_->capacity) {
        state_->sender_waiting = true;
        // A batch holds back wake-ups, so the receiver may still be asleep over a full queue;
        // without this call both ends would wait for each other.
        state_->changed.notify_all();
        state_->changed.wait(lock, [&] { return state_->receiver_gone || state_->queue.size() < state_->capacity; });
        state_->sender_waiting = false;
    }
    // Checked again, since the wait also ends when the receiver closes.
    if (state_->receiver_gone) return false;
    state_->queue.push_back(std::move(event));
    if (state_->receiver_waiting && !batching_) state_->changed.notify_all();
    return true;
}

void StreamEventSender::end_batch() {
    batching_ = false;
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_waiting && !state_->queue.empty()) state_->changed.notify_all();
}

bool StreamEventSender::receiver_gone() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_gone;
}

void StreamEventSender::close() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        // Set under the lock, so a receiver between its check and its sleep cannot miss it.
        state_->sender_gone = true;
    }
    state_->changed.notify_all();
    state_.reset();
}

StreamEventReceiver& StreamEventReceiver::operator=(StreamEventReceiver&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

std::optional<ProviderStreamEvent> StreamEventReceiver::receive() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    if (!state_->sender_gone && state_->queue.empty()) {
        state_->receiver_waiting = true;
        state_->changed.wait(lock, [&] { return state_->sender_gone || !state_->queue.empty(); });
        state_->receiver_waiting = false;
    }
    // Empty here means the sender is gone, for the wait ends only then or with an event; events
    // still queued are handed out first.
    if (state_->queue.empty()) return std::nullopt;
    ProviderStreamEvent event = std::move(state_->queue.front());
    state_->queue.pop_front();
    if (state_->sender_waiting) state_->changed.notify_all();
    return event;
}

std::size_t StreamEventReceiver::unread() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

bool StreamEventReceiver::sender_waiting() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->sender_waiting;
}

void StreamEventReceiver::close() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->queue.clear();
    }
    state_->changed.notify_all();
    state_.reset();
}

StreamEventChannel new_stream_event_channel(std::size_t capacity) {
    // A capacity of 0 becomes 1: with 0 the full test, size >= capacity, would hold for an empty
    // queue and a send would wait until the receiver closed.
    auto state = std::make_shared<detail::EventChannelState>(capacity == 0 ? 1 : capacity);
    return {StreamEventSender(state), StreamEventReceiver(state)};
}

std::optional<ProviderStreamEvent> recv_stream_event(StreamEventReceiver& receiver) { return receiver.receive(); }

ResponseOneshotSender& ResponseOneshotSender::operator=(ResponseOneshotSender&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

void ResponseOneshotSender::close() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
    }
    state_->changed.notify_all();
    state_.reset();
}

ResponseOneshotReceiver& ResponseOneshotReceiver::operator=(ResponseOneshotReceiver&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

std::optional<ProviderResponse> ResponseOneshotReceiver::wait() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->sender_gone || state_->value.has_value(); });
    std::optional<ProviderResponse> value = std::move(state_->value);
    state_->value.reset();
    // close() locks the same mutex, which is not recursive, so it must be released first.
    // Afterwards state_ is empty and a second wait() answers none.
    lock.unlock();
    close();
    return value;
}

void ResponseOneshotReceiver::close() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->value.reset();
    }
    state_->changed.notify_all();
    state_.reset();
}

ResponseOneshot new_response_oneshot() {
    auto state = std::make_shared<detail::OneshotState>();
    return {ResponseOneshotSender(state), ResponseOneshotReceiver(state)};
}

// Takes the sender by value, so it is spent after one call; its destructor then marks the sender
// gone, and wait() still finds the value.
std::optional<ProviderResponse> send_response_oneshot(ResponseOneshotSender sender, ProviderResponse response) {
    if (!sender.state_) return response;
    {
        std::lock_guard lock(sender.state_->mutex);
        if (sender.state_->receiver_gone) return response;
        sender.state_->value = std::move(response);
    }
    sender.state_->changed.notify_all();
    return std::nullopt;
}

}  // namespace pagora::providers
