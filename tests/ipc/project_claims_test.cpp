/*
 * Checks how a page takes, keeps and loses its hold on a project. A claim goes in through hold,
 * other pages see it through holder and live, and it ends when its page holds an empty claim,
 * reports a good close or stays away from its queue too long. Each test builds a ClientQueues
 * first and hands it to the claims, since polling that queue is what renews them.
 */
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ipc/client_queues.h"
#include "ipc/project_claims.h"

namespace pagora::ipc {
namespace {

using namespace std::chrono_literals;

const ProjectClaim novel{"p-1", "/books/novel.pagora", "Novel", "main"};

TEST(ProjectClaims, APageHoldsItsProjectByIdAndByFileUntilItLetsGo) {
    ClientQueues queues;
    ProjectClaims claims(queues, 2min);
    EXPECT_FALSE(claims.hold("tab-a", novel));
    struct Row {
        const char* asker;
        const char* id;
        const char* file;
        bool held;
    };
    // Id or file alone is enough to match, two empty strings match nothing, and a page is not told
    // of its own claim.
    const Row rows[] = {
        {"tab-b", "p-1", "", true},
        {"tab-b", "", "/books/novel.pagora", true},
        {"tab-b", "p-2", "/books/other.pagora", false},
        {"tab-b", "", "", false},
        {"tab-a", "p-1", "/books/novel.pagora", false},  // its own claim
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.asker) + " " + row.id + " " + row.file);
        auto holder = claims.holder(row.asker, row.id, row.file);
        EXPECT_EQ(holder.has_value(), row.held);
        if (holder) EXPECT_EQ(holder->window_label, "main");
    }
    // A second page opening it anyway is told who has it.
    auto other = claims.hold("tab-b", ProjectClaim{"p-1", "", "Novel", "second"});
    // This claim names no file, so the id alone finds tab-a's.
    ASSERT_TRUE(other);
    EXPECT_EQ(other->name, "Novel");

    claims.hold("tab-a", ProjectClaim{});
    claims.hold("tab-b", ProjectClaim{});
    EXPECT_FALSE(claims.holder("tab-c", "p-1", ""));
    EXPECT_TRUE(claims.live().empty());
}

TEST(ProjectClaims, AClaimOvertakenByALaterOneOfItsPageChangesNothing) {
    ClientQueues queues;
    ProjectClaims claims(queues, 2min);
    // The page opened the project (1) and unloaded (2); the letting go arrived first.
    claims.hold("tab-a", ProjectClaim{}, 2);
    // Order number 1 is below the 2 already seen, so this claim is dropped although it arrives
    // last.
    claims.hold("tab-a", novel, 1);
    EXPECT_FALSE(claims.holder("tab-b", "p-1", ""));
    claims.hold("tab-a", novel, 3);
    EXPECT_TRUE(claims.holder("tab-b", "p-1", ""));
}

TEST(ProjectClaims, APageThatStopsPollingLetsGoWithinTheIdleBound) {
    ClientQueues queues;
    ProjectClaims lasting(queues, 2min);
    ProjectClaims short_lived(queues, 40ms);
    lasting.hold("tab-a", novel);
    short_lived.hold("tab-a", novel);
    // Only a cap for slow machines: the loop ends as soon as the 40ms claim is gone.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (short_lived.holder("tab-b", "p-1", "") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(short_lived.holder("tab-b", "p-1", ""));
    EXPECT_TRUE(lasting.holder("tab-b", "p-1", ""));

    // Polling keeps a claim alive past the time of the claim itself.
    ProjectClaims polled(queues, 300ms);
    polled.hold("tab-a", novel);
    // 600ms is twice the bound, so a claim timed from hold alone would have run out.
    for (auto until = std::chrono::steady_clock::now() + 600ms; std::chrono::steady_clock::now() < until;) {
        queues.poll("tab-a");
        std::this_thread::sleep_for(10ms);
    }
    queues.poll("tab-a");
    EXPECT_TRUE(polled.holder("tab-b", "p-1", ""));
}

TEST(ProjectClaims, TheEndWaitsForEveryPageHoldingAProjectWithinItsBound) {
    ClientQueues queues;
    ProjectClaims claims(queues, 2min);
    for (const char* page : {"written", "failing", "silent", "let-go"}) claims.hold(page, novel);
    // Taken before the thread starts, so that all four pages are in it whatever the thread does
    // first.
    auto pages = claims.live();
    ASSERT_EQ(pages.size(), 4u);
    std::thread answers([&] {
        claims.report_closed("written", true, "");
        claims.report_closed("failing", false, "Database error: disk full");
        claims.hold("let-go", ProjectClaim{});
    });
    // "silent" never answers, so this wait runs to its 300ms bound.
    auto closing = claims.wait_closed(pages, std::chrono::steady_clock::now() + 300ms);
    answers.join();
    EXPECT_EQ(closing.failures, std::vector<std::string>{"Database error: disk full"});
    ASSERT_EQ(closing.unanswered.size(), 1u);
    EXPECT_EQ(closing.unanswered.begin()->first, "silent");
    // A page that wrote what it owed let go of its project.
    EXPECT_EQ(claims.live().count("written"), 0u);

    // A second signal cuts the wait short.
    auto started = std::chrono::steady_clock::now();
    // Still live are "silent" and "failing", whose failed close left its claim in place. The
    // callback returns true at once, so the ten-minute bound is not waited out.
    closing = claims.wait_closed(claims.live(), started + 10min, [] { return true; });
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5min);
    EXPECT_EQ(closing.unanswered.size(), 2u);
}

}  // namespace
}  // namespace pagora::ipc
