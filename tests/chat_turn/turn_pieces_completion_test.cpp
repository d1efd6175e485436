#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "chat_turn/chat_events.h"
#include "chat_turn/progress_status.h"
#include "chat_turn/turn_completion.h"
#include "chat_turn/turn_utilities.h"
#include "json/record.h"

using pagora::providers::JsonValue;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderRole;
using pagora::providers::ProviderToolCall;
using pagora::text::reply_pieces;

namespace pagora::chat_turn {
namespace {

ProviderToolCall call(const char* name, JsonValue arguments) { return {"id", name, std::move(arguments)}; }

TEST(TurnCompletion, DescribesPendingWrites) {
    const std::pair<ProviderToolCall, const char*> cases[] = {
        {call("write_scene", {{"chapter_name", "Arrival"}}), "Write a new scene in **Arrival**"},
        {call("write_scene", JsonValue::object()), "Write a new scene in **the chapter**"},
        {call("create_character", {{"name", "Mira"}, {"role", "protagonist"}}),
         "Create a **protagonist** character named **Mira**"},
        {call("create_character", {{"role", 3}}), "Create a character named **unnamed**"},
        {call("create_world_entry", {{"name", "Tides"}}), "Create world entry **Tides** (world)"},
        {call("reorder_scene", {{"scene_number", 2}, {"chapter_name", "One"}, {"target_position", 2.5}}),
         "Move scene 2 in **One** to position 0"},
        {call("manage_outline", {{"operations", JsonValue::array({1})}}), "Update the outline (1 operation)"},
        {call("manage_outline", {{"operations", "x"}}), "Update the outline (0 operations)"},
        {call("update_relationship", {{"character_a", "A"}, {"character_b", "B"}, {"type", "rivals"}}),
         "Update relationship between **A** and **B** to **rivals**"},
        {call("add_relationship_phase", {{"type", "allies"}, {"character_a", "A"}, {"character_b", "B"}}),
         "Add a **allies** phase to **A** ↔ **B**"},
    };
    for (const auto& [tool_call, expected] : cases) EXPECT_EQ(describe_tool_operation(tool_call), expected);
    EXPECT_EQ(describe_tool_operation(call("update_item", {{"name", "Key"}})), std::nullopt);

    EXPECT_EQ(proposals_reply({call("update_world_entry", {{"name", "Harbour"}})}),
              "I'd like to Update world entry **Harbour**. Review the details below and click **Accept** when you're ready.");
    EXPECT_EQ(proposals_reply({call("create_item", {{"name", "Lantern"}}), call("update_item", {{"name", "x"}}),
                               call("delete_relationship", {{"character_a", "Ana"}, {"character_b", "Bo"}})}),
              "I'd like to make the following changes:\n- Create an item named **Lantern**\n- Delete relationship "
              "between **Ana** and **Bo**\n\nReview the details below and click **Accept** when you're ready.");
    EXPECT_EQ(proposals_reply({call("update_item", {{"name", "x"}})}), "");
}

json::Json proposal(const ProviderToolCall& tool_call) {
    json::Json out = json::Json::object();
    out["tool_name"] = tool_call.name;
    out["arguments"] = ChatStreamEvent::sorted(tool_call.arguments);
    out["status"] = "proposed";
    return out;
}

TEST(TurnCompletion, DuplicateProposalsKeepTheLast) {
    struct Case {
        const char* name;
        std::vector<ProviderToolCall> calls;
        std::vector<std::size_t> kept;
    };
    const Case cases[] = {
        {"character names ignore case",
         {call("update_character", {{"name", "Mira"}, {"n", 1}}), call("update_character", {{"name", "mira"}, {"n", 2}})},
         {1}},
        {"new scenes never merge", {call("write_scene", {{"n", 1}}), call("write_scene", {{"n", 2}})}, {0, 1}},
        {"scene replacements by chapter and number",
         {call("replace_scene_content", {{"chapter_name", "Part One"}, {"scene_number", 3}, {"n", 1}}),
          call("replace_scene_content", {{"chapter_name", "part one"}, {"scene_number", 4}, {"n", 2}}),
          call("replace_scene_content", {{"chapter_name", "Part One"}, {"scene_number", 3}, {"n", 3}})},
         {1, 2}},
        {"an empty name has no key",
         {call("update_item", {{"name", ""}, {"n", 1}}), call("update_item", {{"name", ""}, {"n", 2}})}, {0, 1}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        AgentLoopState loop;
        for (const ProviderToolCall& tool_call : entry.calls) {
            loop.proposals.push_back(proposal(tool_call));
            loop.pending_write_calls.push_back(tool_call);
        }
        Tracer tracer;
        deduplicate_proposals(loop, tracer);
        ASSERT_EQ(loop.proposals.size(), entry.kept.size());
        for (std::size_t index = 0; index < entry.kept.size(); ++index) {
            EXPECT_EQ(loop.pending_write_calls[index], entry.calls[entry.kept[index]]);
            EXPECT_EQ(loop.proposals[index]["arguments"]["n"], entry.calls[entry.kept[index]].arguments["n"]);
        }
        bool traced = !tracer.steps.empty();
        EXPECT_EQ(traced, entry.kept.size() < entry.calls.size());
        if (traced) {
            EXPECT_EQ(tracer.steps[0].label, "proposals_deduplicated");
            EXPECT_EQ(tracer.steps[0].data["removed"], entry.calls.size() - entry.kept.size());
        }
    }
}

TEST(TurnCompletion, SavedTextMarkersAndTokens) {
    AgentLoopState loop;
    EXPECT_EQ(build_saved_text(loop, {}, "Plain"), "Plain");
    json::Json result = json::Json::object();
    result["tool_name"] = "create_book";
    result["message"] = "a --> b";
    loop.tool_results.push_back(result);
    loop.proposals.push_back(proposal(call("write_scene", {{"chapter_name", "Arrival"}})));
    loop.tool_entities = {"Mira"};
    loop.thinking_text = "hm";
    loop.thinking_secs = 3;
    EXPECT_EQ(build_saved_text(loop, {"mira", "Bo"}, "Reply"),
              R"(<!--tool_results:[{"tool_name":"create_book","message":"a --\u003e b"}]-->)"
              R"(<!--tool_proposals:[{"tool_name":"write_scene","arguments":{"chapter_name":"Arrival"},"status":"proposed"}]-->)"
              R"(<!--tool_entities:["Mira","Bo"]--><!--thinking:"hm"--><!--thinking_duration:3-->)"
              "\nReply");

    std::string seventeen;
    for (int word = 0; word < 17; ++word) seventeen += (word ? " w" : "w") + std::to_string(word);
    std::vector<std::string> tokens = pseudo_stream_tokens(reply_pieces(seventeen));
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], "w0 w1 w2 w3 w4 w5 w6 w7 ");
    EXPECT_EQ(tokens[2], "w16");
    EXPECT_EQ(reply_pieces("a\nb c"), (std::vector<std::string>{"a\nb ", "c"}));
    EXPECT_TRUE(pseudo_stream_tokens(reply_pieces("")).empty());
}

TEST(TurnCompletion, FinalAnswerRepairs) {
    AgentLoopState loop;
    loop.iterations = 2;
    Tracer tracer;
    ProviderResponse response;
    response.content = "  ";
    response.thinking = "Only thought";
    handle_final_answer(loop, tracer, response);
    EXPECT_EQ(loop.final_content, "Only thought");

    response.content = "Cut";
    response.truncated = true;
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
    ipc::Channel channel{[this](const json::Json& event) {
        {
            std::lock_guard lock(mutex);
            texts.push_back(event["data"].get<std::string>());
        }
        changed.notify_all();
    }};
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return texts.size() >= count; });
    }
};

TEST(ProgressStatus, SchedulesAndEnds) {
    using namespace std::chrono_literals;
    {
        StatusLog log;
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        ProgressStatusTask task(log.channel, cancel, false, 2ms);
        ASSERT_TRUE(log.wait_for(4));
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
        cancel->store(true);
        task.abort();
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.texts, (std::vector<std::string>{"Processing prompt…"}));
    }
    {
        StatusLog log;
        ProgressStatusTask task(log.channel, nullptr, true, std::chrono::milliseconds(1000));
        task.abort();
        EXPECT_TRUE(log.texts.empty());
    }
}

}  // namespace
}  // namespace pagora::chat_turn
