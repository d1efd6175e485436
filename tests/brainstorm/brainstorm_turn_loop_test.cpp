/*
 * Drives whole brainstorm turns through the command and checks how the loop of model requests
 * ends: at its request limit, on a provider failure, on unreadable settings, or by a cancel. The
 * scripted server shows what was sent and the recorded events show what the author receives. Tool
 * calls are reported as the loop runs, while the text is held back until it ends and then goes out
 * as tokens followed by done. The cancel tests run the turn on a second thread and wait for a
 * request to arrive before cancelling.
 */
#include <thread>

#include "support/library_instances.h"
#include "brainstorm/brainstorm_turn.h"
#include "brainstorm_fixture.h"
#include "chat_turn/chat_turn_fixture.h"
#include "json/record_fwd.h"

using pagora::settings::ProviderType;

namespace pagora::brainstorm {
namespace {

using nlohmann::json;
using testing::BrainstormTest;
using testing::ollama_call;
using testing::ollama_reply;
using testing::messages_of;
using Reply = testing::BrainstormModelServer::Reply;

// The tool message the model gets back after update_book_concept, compared whole.
const std::string concept_result =
    "Book concept updated. Check if you now have everything needed (genre, 2+ named characters, conflict, chapter "
    "count confirmed by user). If yes, call ready_to_create now. If not, ask the user about what's missing.";

TEST_F(BrainstormTest, AModelThatAlwaysCallsAToolGetsFourRequests) {
    model.script = [](int number) {
        // Requests 1 and 4 call update_book_concept, 2 calls ready_to_create and 3 a tool that
        // does not exist. The argument n carries the request number, so later checks can tell the
        // calls apart.
        std::string name = number == 2 ? "ready_to_create" : number == 3 ? "mystery" : "update_book_concept";
        return Reply{200, ollama_reply(number == 1 ? "Noted." : "", json::array({ollama_call(name, {{"n", number}})}))};
    };
    Outcome outcome = send(json::array({{{"role", "user"}, {"content", "A noir"}}}), json::object());
    ASSERT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.answer.is_null());

    std::vector<std::string> bodies = model.seen_bodies();
    ASSERT_EQ(bodies.size(), 4u);
    for (int index = 0; index < 3; ++index) EXPECT_EQ(json::parse(bodies[index])["tools"].size(), 2u) << index;
    // The fourth request offers no tools, and although its reply calls one again, no fifth request
    // follows.
    EXPECT_FALSE(json::parse(bodies[3]).contains("tools"));

    json second = messages_of(json::parse(bodies[1]));
    // System and user messages, then an assistant message with its tool result for each round: 2 +
    // 2 = 4 here, and 2 + 3 * 2 = 8 in the fourth request.
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[2]["role"], "assistant");
    EXPECT_EQ(second[2]["content"], "Noted.");
    ASSERT_EQ(second[2]["tool_calls"].size(), 1u);
    EXPECT_EQ(second[2]["tool_calls"][0]["function"]["name"], "update_book_concept");
    EXPECT_EQ(second[2]["tool_calls"][0]["function"]["arguments"], json({{"n", 1}}));
    EXPECT_EQ(second[3]["role"], "tool");
    EXPECT_EQ(second[3]["content"], concept_result);
    json fourth = messages_of(json::parse(bodies[3]));
    ASSERT_EQ(fourth.size(), 8u);
    // Index 5 is the result of the second round, ready_to_create; rfind from position 0 matches
    // only a prefix.
    EXPECT_EQ(std::string(fourth[5]["content"]).rfind("Ready to create — the summary", 0), 0u);
    // The unknown tool is answered with a general text instead of ending the turn.
    EXPECT_EQ(fourth[7]["content"], "Tool executed.");

    std::vector<json> seen = seen_events();
    // Four tool calls, one token and done. The call in the last reply is reported too, though its
    // result goes to no further request.
    ASSERT_EQ(seen.size(), 6u);
    const std::vector<std::string> names = {"update_book_concept", "ready_to_create", "mystery", "update_book_concept"};
    for (std::size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(seen[index], json({{"type", "tool_call"},
                                     {"data", {{"name", names[index]}, {"arguments", {{"n", index + 1}}}}}}));
    }
    EXPECT_EQ(seen[4], json({{"type", "token"}, {"data", "Noted."}}));
    EXPECT_EQ(seen[5], json({{"type", "done"}, {"data", {{"content", "Noted."}}}}));
}

TEST_F(BrainstormTest, AFailedSecondRequestStillDeliversTheFirstText) {
    model.script = [](int number) {
        if (number == 1) return Reply{200, ollama_reply("Sure", json::array({ollama_call("update_book_concept", json::object())}))};
        // The failure comes after "Sure" was gathered, so the turn has text to deliver as well as
        // an error to report.
        return Reply{401, R"({"error":"unauthorized"})"};
    };
    Outcome outcome = send(json::array({{{"role", "user"}, {"content", "Hi"}}}), json::object());
    // A provider failure is told through an error event; the command itself still succeeds.
    ASSERT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.answer.is_null());
    std::vector<json> seen = seen_events();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0]["type"], "tool_call");
    EXPECT_EQ(seen[1], json({{"type", "error"}, {"data", "Authentication failed — check your API key in Settings."}}));
    EXPECT_EQ(seen[2], json({{"type", "token"}, {"data", "Sure"}}));
    EXPECT_EQ(seen[3], json({{"type", "done"}, {"data", {{"content", "Sure"}}}}));
    // The 401 is not tried again: one request for each scripted reply.
    EXPECT_EQ(model.seen_bodies().size(), 2u);
}

TEST_F(BrainstormTest, NoProviderSendsTheDisabledTextThenDone) {
    settings.provider_type = ProviderType::none;
    write_settings();
    ASSERT_TRUE(send(json::array(), json::object()).ok);
    // Done follows the error even when no request could be made, so a listener still sees the turn
    // end.
    EXPECT_EQ(event_types(), (std::vector<std::string>{"error", "done"}));
    // The provider layer's "AI is disabled" failure is a failed connection to the author.
    EXPECT_EQ(seen_events()[0]["data"],
              "Could not connect to the AI provider. Check your internet connection and try again.");
    EXPECT_TRUE(model.seen_bodies().empty());
}

TEST_F(BrainstormTest, UnreadableSettingsFailTheCommandWithoutEvents) {
    std::filesystem::remove(data.settings_file());
    // A directory in the file's place makes the read fail. The file has to go first, as a
    // directory cannot be created over it.
    std::filesystem::create_directory(data.settings_file());
    Outcome outcome = send(json::array(), json::object());
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.answer["type"], "invalid");
    EXPECT_EQ(std::string(outcome.answer["message"]).rfind("Invalid project: Settings error: ", 0), 0u)
        << outcome.answer.dump();
    // Unlike a provider failure, this one comes back as the command's own error, without even a
    // done event.
    EXPECT_TRUE(seen_events().empty());
}

TEST_F(BrainstormTest, CancelAbortsTheRequestUnderWay) {
    testing::HoldingServer holding;
    settings.ollama_base_url = holding.base();
    write_settings();
    // A cancel without a turn reaches nothing.
    ASSERT_TRUE(call("brainstorm_cancel", pagora::json::Json::object()).ok);

    Outcome outcome;
    std::thread turn([&] { outcome = send(json::array({{{"role", "user"}, {"content", "Hi"}}}), json::object()); });
    // Cancelling before the request arrived would test a turn that had not reached the model yet.
    ASSERT_TRUE(holding.wait_for_request());
    Outcome cancelled = call("brainstorm_cancel", pagora::json::Json::object());
    // The turn's thread writes outcome, so it may be read only after the join.
    turn.join();
    EXPECT_TRUE(cancelled.ok);
    EXPECT_TRUE(cancelled.answer.is_null());
    ASSERT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.answer.is_null());
    // The aborted request forwards nothing and reports no failure.
    std::vector<json> seen = seen_events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], json({{"type", "done"}, {"data", {{"content", ""}}}}));
    EXPECT_TRUE(holding.wait_for_close(std::chrono::seconds(20)).has_value()) << "the model connection stayed open";
    // The finished turn leaves no cancel flag behind in the shared state.
    EXPECT_EQ(states.find<BrainstormGenerationState>()->flag, nullptr);
}


TEST_F(BrainstormTest, CancelDuringALaterRequestDeliversWhatEarlierOnesGathered) {
    model.script = [](int number) {
        if (number == 1) return Reply{200, ollama_reply("Sure", json::array({ollama_call("update_book_concept", json::object())}))};
        // Status 0 holds the second reply, so the turn is still waiting when the cancel comes.
        return Reply{0, ""};
    };
    Outcome outcome;
    std::thread turn([&] { outcome = send(json::array({{{"role", "user"}, {"content", "Hi"}}}), json::object()); });
    // The second request is sent after the first reply was handled, so "Sure" is already gathered
    // by now.
    ASSERT_TRUE(model.wait_for_requests(2));
    EXPECT_TRUE(call("brainstorm_cancel", pagora::json::Json::object()).ok);
    turn.join();
    ASSERT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.answer.is_null());
    std::vector<json> seen = seen_events();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["type"], "tool_call");
    // No token once Stop was pressed; done still carries the text gathered before it.
    EXPECT_EQ(seen[1], json({{"type", "done"}, {"data", {{"content", "Sure"}}}}));
    EXPECT_EQ(model.seen_bodies().size(), 2u);
}

}  // namespace
}  // namespace pagora::brainstorm
