/// What a streamed answer sends: its events, the bounded event channel, and the one-shot that carries
/// the whole answer of a stream with tools.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "providers/provider_types.h"

namespace pagora::providers {

/// One item of a streamed answer.
struct ProviderStreamEvent {
    enum class Kind : std::uint8_t { token, thinking, done, error };

    Kind kind = Kind::token;
    /// The text of a token, a piece of thinking or an error; empty for done.
    std::string text;
    /// The counts that came with done, when the provider reported them.
    std::optional<TokenUsage> usage;
    /// A done that ends an answer stopped at one of the reader's limits; the text says which.
    bool cut = false;
    /// Why a cut answer was cut.
    CutCause cause = CutCause::size;

    static ProviderStreamEvent token(std::string text) { return {Kind::token, std::move(text), std::nullopt}; }
    static ProviderStreamEvent thinking(std::string text) { return {Kind::thinking, std::move(text), std::nullopt}; }
    static ProviderStreamEvent done(std::optional<TokenUsage> usage) { return {Kind::done, {}, usage}; }
    static ProviderStreamEvent error(std::string text) { return {Kind::error, std::move(text), std::nullopt}; }
    static ProviderStreamEvent cut_off(std::string reason, CutCause cause = CutCause::size) {
        return {Kind::done, std::move(reason), std::nullopt, true, cause};
    }

    bool operator==(const ProviderStreamEvent&) const = default;
};

/// The unread events an event channel holds before a send waits.
inline constexpr std::size_t stream_channel_capacity = 64;

namespace detail {
struct EventChannelState {
    explicit EventChannelState(std::size_t capacity) : capacity(capacity) {}
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<providers::ProviderStreamEvent> queue;
    std::size_t capacity;
    bool sender_gone = false;
    bool receiver_gone = false;
    /// The sender waits for room; the receiver waits for an event. Each side wakes the other only then.
    bool sender_waiting = false;
    bool receiver_waiting = false;
};
}  // namespace detail

/// The sending end of an event channel; dropping it closes the channel once its events are taken.
class StreamEventSender {
public:
    StreamEventSender() = default;
    explicit StreamEventSender(std::shared_ptr<detail::EventChannelState> state) : state_(std::move(state)) {}
    StreamEventSender(StreamEventSender&& other) noexcept
        : state_(std::move(other.state_)), batching_(std::exchange(other.batching_, false)) {}
    StreamEventSender& operator=(StreamEventSender&& other) noexcept;
    ~StreamEventSender() { close(); }

    /// Waits while the channel is full; false, without sending, once the receiver is gone.
    bool send(ProviderStreamEvent event);
    /// Between these two, sends wake a waiting receiver only when the channel fills up; the end wakes
    /// it for everything sent. A reader brackets the events of one chunk so.
    void begin_batch() { batching_ = true; }
    void end_batch();
    /// The receiving end is gone, so nothing sent will be read.
    bool receiver_gone() const;
    void close();

private:
    std::shared_ptr<detail::EventChannelState> state_;
    bool batching_ = false;
};

/// The receiving end of an event channel; dropping it makes every waiting and later send fail.
class StreamEventReceiver {
public:
    StreamEventReceiver() = default;
    explicit StreamEventReceiver(std::shared_ptr<detail::EventChannelState> state) : state_(std::move(state)) {}
    StreamEventReceiver(StreamEventReceiver&&) noexcept = default;
    StreamEventReceiver& operator=(StreamEventReceiver&& other) noexcept;
    ~StreamEventReceiver() { close(); }

    /// The oldest unread event, waiting for one; none once the channel is closed and drained.
    std::optional<ProviderStreamEvent> receive();
    /// The events sent and not yet taken.
    std::size_t unread() const;
    /// The sender is waiting because the channel is full.
    bool sender_waiting() const;
    void close();

private:
    std::shared_ptr<detail::EventChannelState> state_;
};

struct StreamEventChannel {
    StreamEventSender sender;
    StreamEventReceiver receiver;
};

StreamEventChannel new_stream_event_channel(std::size_t capacity = stream_channel_capacity);

/// The next event, waiting until one is available; none when the channel is closed and empty.
std::optional<ProviderStreamEvent> recv_stream_event(StreamEventReceiver& receiver);

namespace detail {
struct OneshotState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<providers::ProviderResponse> value;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace detail

/// The sending end of a response one-shot; dropped without a value, it closes the one-shot empty.
class ResponseOneshotSender {
public:
    ResponseOneshotSender() = default;
    explicit ResponseOneshotSender(std::shared_ptr<detail::OneshotState> state) : state_(std::move(state)) {}
    ResponseOneshotSender(ResponseOneshotSender&&) noexcept = default;
    ResponseOneshotSender& operator=(ResponseOneshotSender&& other) noexcept;
    ~ResponseOneshotSender() { close(); }

    void close();

private:
    friend std::optional<ProviderResponse> send_response_oneshot(ResponseOneshotSender sender,
                                                                 ProviderResponse response);
    std::shared_ptr<detail::OneshotState> state_;
};

class ResponseOneshotReceiver {
public:
    ResponseOneshotReceiver() = default;
    explicit ResponseOneshotReceiver(std::shared_ptr<detail::OneshotState> state) : state_(std::move(state)) {}
    ResponseOneshotReceiver(ResponseOneshotReceiver&&) noexcept = default;
    ResponseOneshotReceiver& operator=(ResponseOneshotReceiver&& other) noexcept;
    ~ResponseOneshotReceiver() { close(); }

    /// The response once it has been put there; none when the sender was dropped without one.
    std::optional<ProviderResponse> wait();
    void close();

private:
    std::shared_ptr<detail::OneshotState> state_;
};

struct ResponseOneshot {
    ResponseOneshotSender sender;
    ResponseOneshotReceiver receiver;
};

ResponseOneshot new_response_oneshot();

/// Puts the response on the one-shot; hands it back when the receiving end is already gone.
std::optional<ProviderResponse> send_response_oneshot(ResponseOneshotSender sender, ProviderResponse response);

}  // namespace pagora::providers
