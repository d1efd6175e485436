/*
 * Scripts the model server's answers by pass and checks which events entity extraction sends when
 * a run is cancelled, refused or partly fails. Each chapter here makes one chunk, and a chunk is
 * asked about in three passes, numbered 0 to 2. A test sets the script first, then calls run,
 * which comes back when the extraction has ended, and then reads the event lines and the call
 * counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_instances.h"
#include "importer/extraction_run.h"
#include "providers/provider_chat.h"
#include "extraction_run_fixture.h"
#include "importer/model_server.h"

using pagora::providers::ai_disabled_text;
using pagora::settings::ProviderType;

namespace pagora::importer {
namespace {

using testing::ModelServer;

using testing::ExtractionRunTest;

TEST_F(ExtractionRunTest, ACancelDuringAWaitEndsWithinASecondAndStartsNoLaterChunk) {
    model.script = [](int pass, int) -> ModelServer::Answer {
        if (pass == 0) return {429, "rate limit"};
        return {200, pass == 1 ? "{}" : "[]"};
    };
    int seconds = 0;
    int seconds_after_cancel = 0;
    // The callback counts as one second of waiting. The count stands at 70 after the whole
    // 60-second wait and ten seconds of the 90-second one, so the cancel falls inside the second
    // wait. The call that cancels already makes seconds_after_cancel 1, so a single further call
    // would break the limit checked below.
    run({{"A", "Anna ran."}, {"B", "Boris ran."}}, {[&] {
            if (seconds_after_cancel > 0 || seconds == 70) {
                if (seconds == 70) cancel_extraction(state);
                ++seconds_after_cancel;
            }
            ++seconds;
        }});
    EXPECT_EQ(event_lines(), (std::vector<std::string>{"progress 1/2", "rate_limited 60", "rate_limited 90",
                                                       "cancelled"}));
    EXPECT_LE(seconds_after_cancel, 1);
    // Pass 0 is asked once before and once after the 60-second wait. Passes 1 and 2 add one call
    // each, which makes 4 and leaves none for chapter B.
    EXPECT_EQ(model.calls[0], 2);
    EXPECT_EQ(model.total_calls(), 4);
}

TEST_F(ExtractionRunTest, ACancelDuringAChunkDiscardsItAndALateOneKeepsDone) {
    ExtractionState fresh;
    cancel_extraction(fresh);
    EXPECT_EQ(fresh.cancel_flag, nullptr);

    model.script = [this](int pass, int) -> ModelServer::Answer {
        if (pass == 0) cancel_extraction(state);
        return {200, pass == 1 ? "{}" : R"([{"name":"Anna"}])"};
    };
    run({{"A", "Anna ran."}, {"B", "Boris ran."}});
    EXPECT_EQ(event_lines(), (std::vector<std::string>{"progress 1/2", "cancelled"}));
    EXPECT_EQ(model.total_calls(), 3);

    // The next run has a flag of its own; a cancel after its last chunk is not looked at.
    events.clear();
    // The script above cancels on every pass 0 request, so it has to be replaced or it would end
    // this run too.
    model.script = [](int pass, int) -> ModelServer::Answer { return {200, pass == 1 ? "{}" : "[]"}; };
    run({{"A", "one"}});
    cancel_extraction(state);
    EXPECT_TRUE(state.cancel_flag->load());
    EXPECT_EQ(event_lines(), (std::vector<std::string>{"progress 1/1", "done"}));
}

TEST_F(ExtractionRunTest, EveryRequestFailingIsAnErrorNotAnEmptySuccess) {
    struct Case {
        ProviderType type;
        std::string key;
        int status;
        std::string expected;
    } cases[] = {
        {ProviderType::none, "", 200, std::string("error ") + ai_disabled_text},
        {ProviderType::open_ai, "sk-bad-key-for-test", 401, "error Authentication failed — check your API key in Settings."},
    };
    for (const Case& row : cases) {
        events.clear();
        use_provider(row.type, row.key);
        model.script = [&](int, int) -> ModelServer::Answer { return {row.status, "bad key"}; };
        run({{"A", "Anna ran."}});
        EXPECT_EQ(event_lines(), (std::vector<std::string>{"progress 1/1", row.expected}));
    }
}

TEST_F(ExtractionRunTest, AnUnreadableReplyCountsAsAFailedPass) {
    model.script = [](int pass, int) -> ModelServer::Answer {
        return {200, pass == 2 ? "No relationships here." : pass == 1 ? "{}" : "[]"};
    };
    run({{"A", "Anna ran."}});
    EXPECT_EQ(last_event()["data"]["failed_passes"], 1);
    // Three calls mean that the unreadable reply to pass 2 is not asked for again, unlike the 500
    // in the next test.
    EXPECT_EQ(model.total_calls(), 3);
}

TEST_F(ExtractionRunTest, OneFailedPassIsCountedInDone) {
    model.script = [](int pass, int) -> ModelServer::Answer {
        if (pass == 1) return {500, "boom"};
        return {200, pass == 0 ? R"([{"name":"Anna"}])" : "[]"};
    };
    run({{"A", "Anna ran."}});
    EXPECT_EQ(event_lines(), (std::vector<std::string>{"progress 1/1", "done"}));
    // The pass that gets a 500 is tried once more, yet its two failed requests count as one failed
    // pass.
    EXPECT_EQ(model.calls[1], 2);
    EXPECT_EQ(last_event()["data"]["failed_passes"], 1);
    EXPECT_EQ(last_event()["data"]["characters"].size(), 1U);
}

}  // namespace
}  // namespace pagora::importer
