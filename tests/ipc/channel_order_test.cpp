/*
 * Checks the order between a call's answer and the events it sent on its channel, through a real
 * server. Answers and polls both carry a count in the `through_header`; a poll whose count reaches
 * that of an answer must have brought, itself or with earlier polls, every event of that call. The
 * first test gathers polls and answers on several threads and compares them once all have been
 * joined; the second checks which answers carry the count at all.
 */
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "channel_order_fixture.h"
#include "ipc/back_end.h"
#include "ipc/command.h"
#include "ipc/http_routes.h"
#include "ipc/http_transport.h"

namespace pagora::ipc {
namespace {

/// One poll's answer as the page sees it: the push count it covers and its messages.
struct Polled {
    std::uint64_t through = 0;
    nlohmann::json messages;
};

using testing::CountingServer;

TEST(ServedChannels, EveryEventOfACallIsDeliveredByThePollThatCoversItsAnswer) {
    CountingServer served;
    ASSERT_TRUE(served.bound());
    constexpr int callers = 6;
    constexpr int calls_each = 15;
    constexpr std::uint64_t events_each = 40;

    // One page polling without a pause while its calls stream, as a busy page does (a poll carries the
    // token in its address).
    std::vector<Polled> polls;
    std::atomic<bool> calling{true};
    std::thread poller([&] {
        httplib::Client client = served.client();
        bool last = false;
        while (!last) {
            // The flag is read before the request, so the poll that ends the loop begins after the
            // callers have finished and can still fetch what their last calls left in the queue.
            last = !calling.load();
            auto answer = client.Get("/ipc/poll?client=page&token=" + served.token());
            ASSERT_TRUE(answer && answer->status == 200);
            ASSERT_TRUE(answer->has_header(through_header));
            // Only this thread touches `polls` until it is joined, so the list needs no lock and
            // keeps the order in which the polls were answered.
            polls.push_back({std::stoull(answer->get_header_value(through_header)), nlohmann::json::parse(answer->body)});
        }
    });

    std::mutex answers_mutex;
    std::map<std::string, std::uint64_t> through_of_channel;
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&, caller] {
            httplib::Client client = served.client();
            for (int call = 0; call < calls_each; ++call) {
                // Names run from `0-0` to `5-14`. All callers share the client `page` and so one
                // stream of polls, and the unique name is what lets the check below sort the
                // events by call.
                std::string channel = std::to_string(caller) + "-" + std::to_string(call);
                nlohmann::json body = {{"cmd", "send_numbers"},
                                       {"client", "page"},
                                       {"args", {{"count", events_each}, {"onEvent", "__CHANNEL__:" + channel}}}};
                auto answer = client.Post("/ipc/invoke", body.dump(), "application/json");
                ASSERT_TRUE(answer && answer->status == 200);
                nlohmann::json reply = nlohmann::json::parse(answer->body);
                ASSERT_EQ(reply["value"], events_each);
                ASSERT_TRUE(answer->has_header(through_header));
                std::lock_guard lock(answers_mutex);
                through_of_channel[channel] = std::stoull(answer->get_header_value(through_header));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The flag may fall only after every caller is joined; cleared earlier, the last poll could
    // miss events of calls still running.
    calling = false;
    poller.join();
    // A failed ASSERT inside a thread leaves just that thread's lambda, so the number of entries,
    // 6 * 15 = 90, tells here whether every call was recorded.
    ASSERT_EQ(through_of_channel.size(), static_cast<std::size_t>(callers * calls_each));

    // A page holds an answer back until a poll covers its count: by then it must have had every event.
    for (const auto& [channel, through] : through_of_channel) {
        SCOPED_TRACE(channel);
        std::vector<std::uint64_t> seen;
        bool covered = false;
        for (const Polled& poll : polls) {
            for (const nlohmann::json& message : poll.messages) {
                if (message["kind"] == "channel" && message["id"] == channel) {
                    seen.push_back(message["message"]["data"].get<std::uint64_t>());
                }
            }
            // The covering poll's own messages are counted before this test, since they may hold
            // the last events. Anything in a later poll is too late: with 38 events by then, the
            // size check below fails.
            if (poll.through >= through) {
                covered = true;
                break;
            }
        }
        ASSERT_TRUE(covered);
        ASSERT_EQ(seen.size(), events_each);
        // The events were sent as 0 to 39, so position and value must agree; this catches swapped
        // or repeated events that the size alone would let through.
        for (std::uint64_t number = 0; number < events_each; ++number) EXPECT_EQ(seen[number], number);
    }
}

TEST(ServedChannels, OnlyACallWithAChannelCarriesACount) {
    CountingServer served;
    ASSERT_TRUE(served.bound());
    httplib::Client client = served.client();
    struct Row {
        const char* name;
        nlohmann::json body;
        // Whether the answer must have the count header. All three rows are answered with status
        // 200, even the unknown command, so the header is what tells them apart.
        bool counted;
    };
    const Row rows[] = {
        {"a channel of this page",
         {{"cmd", "send_numbers"}, {"client", "page"}, {"args", {{"count", 2}, {"onEvent", "__CHANNEL__:1"}}}},
         true},
        {"no page to deliver to", {{"cmd", "send_numbers"}, {"args", {{"count", 2}, {"onEvent", "__CHANNEL__:1"}}}}, false},
        {"a command outside the table", {{"cmd", "no_such_command"}, {"client", "page"}, {"args", nlohmann::json::object()}},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto answer = client.Post("/ipc/invoke", row.body.dump(), "application/json");
        ASSERT_TRUE(answer && answer->status == 200);
        EXPECT_EQ(answer->has_header(through_header), row.counted);
    }
}

}  // namespace
}  // namespace pagora::ipc
