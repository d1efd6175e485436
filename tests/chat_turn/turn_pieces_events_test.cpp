/*
 * Tests what a turn reports while it runs and when it ends: the repaired final answer, the JSON
 * events sent over a channel, and the status texts shown during a long wait. A callback given to
 * the channel stores each event for comparison. Progress texts arrive while the test is waiting,
 * so StatusLog guards its list with a mutex and signals each arrival. Each progress case aborts
 * its task before reading the list.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "support/library_instances.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/progress_status.h"
#include "chat_turn/turn_completion.h"
#include "chat_turn/turn_utilities.h"
#include "json/record.h"

using pagora::providers::ProviderResponse;

namespace pagora::chat_turn {
namespace {

TEST(TurnCompletion, FinalAnswerRepairs) {
    AgentLoopState loop;
    loop.iterations = 2;
    Tracer tracer;
    ProviderResponse response;
    response.content = "  ";
    response.thinking = "Only thought";
    // Content made only of spaces counts as missing, so the thinking text becomes the answer.
    handle_final_answer(loop, tracer, response);
    EXPECT_EQ(loop.final_content, "Only thought");

    response.content = "Cut";
    response.truncated = true;
    // Content that is not blank wins over the thinking still set on the response. Truncation
    // appends a 133-byte notice to the 3 bytes of "Cut", giving the 136 in the trace. Each call
    // adds one step, so this one is at index 1.
    handle_final_answer(loop, tracer, response);
    EXPECT_EQ(loop.final_content.size(), 3u + 133u);
    EXPECT_TRUE(loop.final_content.ends_with("or to focus on a specific part.*"));
    ASSERT_EQ(tracer.steps.size(), 2u);
    EXPECT_EQ(tracer.steps[1].label, "agent_loop_complete");
    EXPECT_EQ(tracer.steps[1].data.dump(), R"({"final_content_len":136,"iterations":2,"truncated":true})");
}

TEST(ChatEvents, PayloadsKeepTheirOrder) {
    std::vector<std::string> lines;
    ipc::Channel channel([&](const json::Json& event) { lines.push_back(event.dump()); });
    send_chat_event(channel, ChatStreamEvent::tool_activity("read_outline", "Reading the outline", "running"));
    send_chat_event(channel, ChatStreamEvent::context_usage(10, 65536, 16));
    send_chat_event(channel, ChatStreamEvent::done("Hi", std::nullopt));
    Tracer tracer;
    // Status is passed first but has_context comes out first, because trace data is ordered by
    // key. The check on this event stops at elapsed_ms, whose value varies between runs.
    record_trace_step(tracer, "router", {{"status", "x"}, {"has_context", false}});
    send_chat_event(channel, ChatStreamEvent::trace(trace_to_json(tracer)));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], R"({"type":"tool_activity","data":{"tool_name":"read_outline","label":"Reading the outline","status":"running","kind":"read"}})");
    EXPECT_EQ(lines[1], R"({"type":"context_usage","data":{"used_chars":10,"budget_chars":65536,"message_count":16}})");
    EXPECT_EQ(lines[2], R"({"type":"done","data":{"content":"Hi","message_id":null}})");
    EXPECT_TRUE(lines[3].starts_with(R"({"type":"trace","data":{"steps":[{"data":{"has_context":false,"status":"x"},"elapsed_ms":)"))
        << lines[3];
}

TEST(ChatEvents, ActivityCarriesTheKindOfItsToolsRow) {
    const std::pair<const char*, const char*> cases[] = {
        {"read_outline", "read"},         {"search_manuscript", "read"}, {"create_character", "write"},
        {"manage_outline", "write"},      {"insert_into_scene", "prose"}, {"write_scene", "prose"},
        {"summon_dragon", "write"},
    };
    for (const auto& [tool, kind] : cases) {
        EXPECT_EQ(ChatStreamEvent::tool_activity(tool, "x", "running").data["kind"], kind) << tool;
    }
}

/// Collects status texts from a progress task run on a millisecond clock.
struct StatusLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> texts;
    // Declared last because the callback uses the members above it. The inner block releases the
    // mutex before notifying, so a woken waiter can take it at once.
    ipc::Channel channel{[this](const json::Json& event) {
        {
            std::lock_guard lock(mutex);
            texts.push_back(event["data"].get<std::string>());
        }
        changed.notify_all();
    }};
    // The predicate covers texts that came before the wait began as well as spurious wakeups.
    // False means the count was not reached within 20 seconds.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return texts.size() >= count; });
    }
};

TEST(ProgressStatus, SchedulesAndEnds) {
    using namespace std::chrono_literals;
    {
        // The log is declared before the task, so it is destroyed after it and the callback never
        // writes into a dead list.
        StatusLog log;
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        ProgressStatusTask task(log.channel, cancel, false, 2ms);
        ASSERT_TRUE(log.wait_for(4));
        // Abort comes before the lock, since a callback waiting for this mutex could not finish
        // while the test held it.
        task.abort();
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.texts[0], "Still thinking…");
        EXPECT_EQ(log.texts[1], "Still working on this — longer than usual…");
        EXPECT_EQ(log.texts[2], "This is a big one — still going…");
        EXPECT_TRUE(log.texts[3].starts_with("Still working… (")) << log.texts[3];
    }
    {
        StatusLog log;
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        ProgressStatusTask task(log.channel, cancel, true, 20ms);
        ASSERT_TRUE(log.wait_for(1));
        // Cancelling after the first text must stop the schedule, so the list still holds one
        // entry. With true as third argument that entry is "Processing prompt…", not "Still
        // thinking…".
        cancel->store(true);
        task.abort();
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.texts, (std::vector<std::string>{"Processing prompt…"}));
    }
    {
        StatusLog log;
        // A null cancel flag is accepted. The task is aborted well within its first 1000 ms, so
        // nothing is sent.
        ProgressStatusTask task(log.channel, nullptr, true, std::chrono::milliseconds(1000));
        task.abort();
        EXPECT_TRUE(log.texts.empty());
    }
}

}  // namespace
}  // namespace pagora::chat_turn
