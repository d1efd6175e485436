/*
 * Checks the end of a chat turn, where pending write calls become a readable summary, duplicates
 * are dropped and the saved message is put together. Calls built by one small helper go straight
 * into the description functions. For deduplication and saving, the tests fill an AgentLoopState
 * by hand, keeping its proposals and pending calls in matching order. Expected strings are
 * compared in full, so a change in wording, field order or escaping shows up as a failure. The
 * last checks split a reply into pieces and group those into tokens.
 */
#include <gtest/gtest.h>

#include "support/library_instances.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/turn_completion.h"
#include "json/record.h"

using pagora::providers::JsonValue;
using pagora::providers::ProviderToolCall;
using pagora::text::reply_pieces;

namespace pagora::chat_turn {
namespace {

// Gives each call the same id, so two calls can differ only by name and arguments when they are
// compared.
ProviderToolCall call(const char* name, JsonValue arguments) { return {"id", name, std::move(arguments)}; }

// Missing or wrongly typed arguments fall back instead of failing: an absent chapter reads "the
// chapter", a numeric role is left out, a target_position of 2.5 is not a whole number and reads
// as 0, and operations that is not an array counts as 0. A count of one takes the singular.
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
    // A tool without a description gives nullopt, and the replies below leave such calls out.
    EXPECT_EQ(describe_tool_operation(call("update_item", {{"name", "Key"}})), std::nullopt);

    EXPECT_EQ(proposals_reply({call("update_world_entry", {{"name", "Harbour"}})}),
              "I'd like to Update world entry **Harbour**. Review the details below and click **Accept** when you're ready.");
    // Three calls go in, but the one without a description is skipped, which leaves two bullets. A
    // single described call is worded inline instead, and when none remains the reply is an empty
    // string.
    EXPECT_EQ(proposals_reply({call("create_item", {{"name", "Lantern"}}), call("update_item", {{"name", "x"}}),
                               call("delete_relationship", {{"character_a", "Ana"}, {"character_b", "Bo"}})}),
              "I'd like to make the following changes:\n- Create an item named **Lantern**\n- Delete relationship "
              "between **Ana** and **Bo**\n\nReview the details below and click **Accept** when you're ready.");
    EXPECT_EQ(proposals_reply({call("update_item", {{"name", "x"}})}), "");
}

// Builds the JSON proposal that must sit at the same index as its call in pending_write_calls.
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
        // Indexes into calls that must survive, in their original order. The n argument marks each
        // call so survivors can be told apart.
        std::vector<std::size_t> kept;
    };
    // In the scene replacement case, calls 0 and 2 share chapter and scene 3, so 0 is dropped;
    // call 1 names scene 4 and stays, giving {1, 2}. The later duplicate keeps its own place and
    // does not move into the earlier slot.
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
            // Both lists are filled in step because the checks below read them through one shared
            // index, so a removal has to hit the same position in each.
            loop.proposals.push_back(proposal(tool_call));
            loop.pending_write_calls.push_back(tool_call);
        }
        Tracer tracer;
        deduplicate_proposals(loop, tracer);
        // Ends the test here on a mismatch, before the loop can index past a shorter list.
        ASSERT_EQ(loop.proposals.size(), entry.kept.size());
        for (std::size_t index = 0; index < entry.kept.size(); ++index) {
            EXPECT_EQ(loop.pending_write_calls[index], entry.calls[entry.kept[index]]);
            EXPECT_EQ(loop.proposals[index]["arguments"]["n"], entry.calls[entry.kept[index]].arguments["n"]);
        }
        bool traced = !tracer.steps.empty();
        // A trace step is expected only when something was removed, so the two cases that keep
        // every call must leave the tracer empty.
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
    // The entity list starts with the loop's Mira, drops the passed "mira" as the same name in
    // another case, then appends Bo. A newline separates the markers from the reply; the plain
    // case above has neither.
    EXPECT_EQ(build_saved_text(loop, {"mira", "Bo"}, "Reply"),
              R"(<!--tool_results:[{"tool_name":"create_book","message":"a --\u003e b"}]-->)"
              R"(<!--tool_proposals:[{"tool_name":"write_scene","arguments":{"chapter_name":"Arrival"},"status":"proposed"}]-->)"
              R"(<!--tool_entities:["Mira","Bo"]--><!--thinking:"hm"--><!--thinking_duration:3-->)"
              "\nReply");

    std::string seventeen;
    // Tokens hold eight words, so 17 words split into 8, 8 and 1. Pieces keep their trailing
    // space, which lets the tokens be joined without adding separators.
    for (int word = 0; word < 17; ++word) seventeen += (word ? " w" : "w") + std::to_string(word);
    std::vector<std::string> tokens = pseudo_stream_tokens(reply_pieces(seventeen));
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], "w0 w1 w2 w3 w4 w5 w6 w7 ");
    EXPECT_EQ(tokens[2], "w16");
    // Only the space splits this text; the newline stays inside the first piece.
    EXPECT_EQ(reply_pieces("a\nb c"), (std::vector<std::string>{"a\nb ", "c"}));
    EXPECT_TRUE(pseudo_stream_tokens(reply_pieces("")).empty());
}

}  // namespace
}  // namespace pagora::chat_turn
