#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "providers/streams/stream_events.h"
#include "providers/streams/stream_readers.h"

using pagora::providers::ProviderResponse;
using pagora::providers::ProviderStreamEvent;
using pagora::providers::ResponseOneshot;
using pagora::providers::StreamEventChannel;
using pagora::providers::StreamReader;
using pagora::providers::TokenUsage;
using pagora::providers::new_ollama_stream_reader;
using pagora::providers::new_response_oneshot;
using pagora::providers::new_stream_event_channel;
using pagora::providers::recv_stream_event;
using pagora::providers::send_response_oneshot;
using pagora::providers::stream_channel_capacity;

namespace pagora {
namespace {

using Event = ProviderStreamEvent;

template <class Predicate>
void wait_until(Predicate predicate) {
    while (!predicate()) std::this_thread::yield();
}

TEST(StreamEventChannel, EventsArriveInOrderThenNoneAfterTheSenderIsGone) {
    auto [sender, receiver] = new_stream_event_channel();
    std::thread task([sender = std::move(sender)]() mutable {
        sender.send(Event::token("a"));
        sender.send(Event::thinking("b"));
        sender.send(Event::done(TokenUsage{1, 2, 3, {}, {}}));
    });
    task.join();  // the task ends before anything is received
    EXPECT_EQ(recv_stream_event(receiver), Event::token("a"));
    EXPECT_EQ(recv_stream_event(receiver), Event::thinking("b"));
    EXPECT_EQ(recv_stream_event(receiver), Event::done(TokenUsage{1, 2, 3, {}, {}}));
    EXPECT_EQ(recv_stream_event(receiver), std::nullopt);
    EXPECT_EQ(recv_stream_event(receiver), std::nullopt);
}

TEST(StreamEventChannel, DroppingTheReceiverFailsSendsAndWakesAWaitingSender) {
    auto [sender, receiver] = new_stream_event_channel(2);
    EXPECT_TRUE(sender.send(Event::token("1")));
    EXPECT_TRUE(sender.send(Event::token("2")));
    std::atomic<int> result = -1;
    std::thread task([&, sender = std::move(sender)]() mutable { result = sender.send(Event::token("3")) ? 1 : 0; });
    wait_until([&] { return receiver.sender_waiting(); });
    receiver.close();
    task.join();
    EXPECT_EQ(result, 0);
}

TEST(ResponseOneshot, DeliversOnceClosesEmptyOrHandsTheValueBack) {
    ProviderResponse answer;
    answer.content = "whole";
    {
        auto [sender, receiver] = new_response_oneshot();
        EXPECT_EQ(send_response_oneshot(std::move(sender), answer), std::nullopt);
        EXPECT_EQ(receiver.wait(), answer);
    }
    {
        auto [sender, receiver] = new_response_oneshot();
        std::thread task([sender = std::move(sender)]() mutable { sender.close(); });
        EXPECT_EQ(receiver.wait(), std::nullopt);
        task.join();
    }
    {
        auto [sender, receiver] = new_response_oneshot();
        receiver.close();
        EXPECT_EQ(send_response_oneshot(std::move(sender), answer), answer);
    }
}

// A reader fed one token line per chunk by a worker: with nobody taking events it completes 64 sends
// and takes no further chunk; each event taken lets exactly one more chunk through.
TEST(StreamBackPressure, AFullChannelStopsTheReaderTakingChunks) {
    auto [sender, receiver] = new_stream_event_channel();
    std::unique_ptr<StreamReader> reader = new_ollama_stream_reader(std::move(sender));
    std::atomic<int> taken = 0;
    std::atomic<bool> stop = false;
    std::thread feeder([&] {
        while (!stop) {
            ++taken;
            if (!reader->feed("{\"message\":{\"content\":\"x\"},\"done\":false}\n")) return;
        }
    });
    wait_until([&] { return receiver.sender_waiting(); });
    EXPECT_EQ(receiver.unread(), stream_channel_capacity);
    EXPECT_EQ(taken, 65);  // the 65th chunk's event waits for room
    for (int next = 66; next <= 68; ++next) {
        EXPECT_EQ(recv_stream_event(receiver), Event::token("x"));
        wait_until([&] { return taken == next && receiver.sender_waiting(); });
        EXPECT_EQ(receiver.unread(), stream_channel_capacity);
    }
    stop = true;
    receiver.close();
    feeder.join();
    EXPECT_TRUE(reader->ended());
}

}  // namespace
}  // namespace pagora
