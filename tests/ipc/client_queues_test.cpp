/*
 * Tests the per-page message queues without a server: which messages survive the bounds on count
 * and bytes, and what happens to a page that is idle too long. Messages are pushed through the
 * queue object a page name yields and read back through `poll`, which answers them as one JSON
 * array.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/client_queues.h"

namespace pagora::ipc {
namespace {

TEST(ClientQueues, AQueueKeepsTheNewestWithinItsBounds) {
    struct Row {
        const char* name;
        QueueLimits limits;
        std::string kept;
        std::size_t dropped;
    };
    QueueLimits by_count;
    by_count.max_messages = 3;
    QueueLimits by_bytes;
    // The five messages take 1 + 2 + 1 + 2 + 1 = 7 bytes. Dropping `1` leaves 6, still over 5;
    // dropping `22` too leaves 4, so two are lost.
    by_bytes.max_bytes = 5;
    const Row rows[] = {
        {"within both bounds", QueueLimits{}, "[1,22,3,44,5]", 0},
        {"past the message count", by_count, "[3,44,5]", 2},
        {"past the bytes", by_bytes, "[3,44,5]", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClientQueues queues(row.limits);
        auto page = queues.client("page");
        for (const char* message : {"1", "22", "3", "44", "5"}) page->push(message);
        EXPECT_EQ(page->dropped(), row.dropped);
        EXPECT_EQ(queues.poll("page"), row.kept);
        // A poll empties the queue, so the second one finds nothing.
        EXPECT_EQ(queues.poll("page"), "[]");
    }
}

TEST(ClientQueues, APageThatStopsPollingIsLetGoWithItsStreams) {
    std::vector<std::string> cancelled;
    QueueLimits limits;
    // With no idle time allowed, the page counts as idle at once and the test need not sleep.
    limits.page_idle = std::chrono::milliseconds(0);
    ClientQueues queues(limits, [&](const std::string& command) { cancelled.push_back(command); });
    auto page = queues.client("page");
    page->begin_stream("chat_cancel_generation");
    page->begin_stream("cancel_extraction");
    page->end_stream("cancel_extraction");
    page->push("{\"kind\":\"channel\"}");

    queues.forget_idle();
    // The stream that was ended before the page was let go must not be cancelled.
    EXPECT_EQ(cancelled, (std::vector<std::string>{"chat_cancel_generation"}));
    EXPECT_EQ(queues.page_count(), 0u);
    // The turn still holds the old queue; what it sends there is dropped.
    page->push("{\"kind\":\"channel\"}");
    EXPECT_EQ(page->waiting_bytes(), 0u);

    QueueLimits patient;
    ClientQueues kept(patient, [&](const std::string& command) { cancelled.push_back(command); });
    kept.client("page")->begin_stream("chat_cancel_generation");
    kept.forget_idle();
    EXPECT_EQ(kept.page_count(), 1u);
    // Still the one entry from the first part: a page within its idle time keeps its stream.
    EXPECT_EQ(cancelled.size(), 1u);
}

}  // namespace
}  // namespace pagora::ipc
