/*
 * Checks what a brainstorm turn puts into the request to the model: prompt, message roles, tools
 * and model options, for Ollama and for OpenAI. Each test scripts a reply without tool calls, so a
 * turn makes exactly one request, and then reads the body the loopback server kept. Expected
 * prompts are put together from the base text, the concept block and the reminder.
 */
#include <sstream>

#include "support/library_instances.h"
#include "brainstorm/brainstorm_turn.h"
#include "brainstorm_fixture.h"
#include "brainstorm_texts.h"

using pagora::settings::ProviderType;

namespace pagora::brainstorm {
namespace {

using nlohmann::json;
using testing::BrainstormTest;
using testing::messages_of;
using testing::no_information;
using testing::ollama_reply;
using testing::read_fixture;
using testing::reminder;
using Reply = testing::BrainstormModelServer::Reply;

// Sent as the user message when the conversation is still empty, so the model has something to
// answer.
const std::string greeting =
    "[The user just opened the new book brainstorm. They haven't said anything yet. Greet them warmly and ask what "
    "kind of book they'd like to write.]";

TEST_F(BrainstormTest, AGreetingTurnSendsThePromptAndTheTools) {
    // The double space shows in the events below as a token of its own.
    model.script = [](int) { return Reply{200, ollama_reply("Hello  world")}; };
    Outcome outcome = send(json::array(), json::object());
    ASSERT_TRUE(outcome.ok) << outcome.answer.dump();
    EXPECT_TRUE(outcome.answer.is_null());

    ASSERT_EQ(model.seen_bodies().size(), 1u);
    json body = model.body(0);
    json messages = messages_of(body);
    // The system prompt and the greeting; no message came from the caller.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["role"], "system");
    EXPECT_EQ(messages[0]["content"], std::string(base_system_text()) + no_information + reminder);
    EXPECT_EQ(messages[1], json({{"role", "user"}, {"content", greeting}}));
    EXPECT_EQ(body["model"], "gen");
    EXPECT_EQ(body["options"]["temperature"], 0.7);
    EXPECT_EQ(body["options"]["num_ctx"], 8192);
    // No limit is set on the length of the answer.
    EXPECT_FALSE(body["options"].contains("num_predict"));
    EXPECT_EQ(body["keep_alive"], "17m");
    EXPECT_EQ(body["think"], false);
    EXPECT_EQ(body["stream"], false);

    std::vector<json> seen = seen_events();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], json({{"type", "token"}, {"data", "Hello "}}));
    EXPECT_EQ(seen[1], json({{"type", "token"}, {"data", " "}}));
    EXPECT_EQ(seen[2], json({{"type", "token"}, {"data", "world"}}));
    // Done repeats the whole text, so it equals the three tokens joined.
    EXPECT_EQ(seen[3], json({{"type", "done"}, {"data", {{"content", "Hello  world"}}}}));
    EXPECT_EQ(states.find<BrainstormGenerationState>()->flag, nullptr);
}

TEST_F(BrainstormTest, TheCatalogueIsWhatOllamaAndOpenAiRequestsOffer) {
    const std::string golden = read_fixture("brainstorm/brainstorm_tools.jsonl");
    std::vector<json> expected;
    std::istringstream lines(golden);
    // The golden file holds one JSON object per line, in the order the tools are offered.
    for (std::string line; std::getline(lines, line);) expected.push_back(json::parse(line));
    ASSERT_EQ(expected.size(), 2u);

    model.script = [](int) { return Reply{200, ollama_reply("Hi?")}; };
    ASSERT_TRUE(send(json::array(), json::object()).ok);
    settings.provider_type = ProviderType::open_ai;
    settings.openai_api_key = "sk-test-key-123456";
    // The command reads the settings file, so the second turn goes to the other provider only once
    // this is written.
    write_settings();
    model.script = [](int) {
        // OpenAI wraps the message in a list of choices, so the Ollama reply of the first turn
        // would not fit here.
        return Reply{200, R"({"choices":[{"message":{"role":"assistant","content":"Hi?"}}]})"};
    };
    ASSERT_TRUE(send(json::array(), json::object()).ok);

    std::vector<std::string> bodies = model.seen_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    for (const std::string& raw : bodies) {
        json body = json::parse(raw);
        ASSERT_EQ(body["tools"].size(), 2u);
        for (std::size_t index = 0; index < 2; ++index) {
            EXPECT_EQ(body["tools"][index]["type"], "function");
            // The parsed comparison ignores member order; the search in the raw body below does
            // not.
            EXPECT_EQ(body["tools"][index]["function"], expected[index]);
            // The schema's bytes as sent: members in byte order.
            EXPECT_NE(raw.find(expected[index]["parameters"].dump()), std::string::npos);
        }
    }
    json openai = json::parse(bodies[1]);
    // keep_alive is an Ollama option and must not leak into the OpenAI body, while temperature and
    // system prompt stay the same.
    EXPECT_FALSE(openai.contains("keep_alive"));
    EXPECT_EQ(openai["temperature"], 0.7);
    EXPECT_FALSE(openai.contains("max_tokens"));
    EXPECT_EQ(openai["messages"][0]["content"], std::string(base_system_text()) + no_information + reminder);
}

TEST_F(BrainstormTest, RolesAndConceptReachTheRequest) {
    model.script = [](int) { return Reply{200, ollama_reply("Next?")}; };
    // Roles are matched by exact spelling or mapped: "User" and "tool" both arrive as "user",
    // while system, assistant and user pass unchanged.
    json messages = json::array({{{"role", "User"}, {"content", "one"}},
                                 {{"role", "tool"}, {"content", "two"}},
                                 {{"role", "system"}, {"content", "three"}},
                                 {{"role", "assistant"}, {"content", "four"}},
                                 {{"role", "user"}, {"content", "five"}}});
    ASSERT_TRUE(send(messages, json::parse(R"({"b":1,"a":{"z":[],"y":{}}})")).ok);
    json sent = messages_of(model.body(0));
    // Five messages and the system prompt in front, hence index + 1 in the loop.
    ASSERT_EQ(sent.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"user", "one"}, {"user", "two"}, {"system", "three"}, {"assistant", "four"}, {"user", "five"}};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(sent[index + 1]["role"], expected[index].first) << index;
        EXPECT_EQ(sent[index + 1]["content"], expected[index].second) << index;
    }
    std::string system = sent[0]["content"];
    // The concept came in as b, a and z, y; the prompt shows it sorted and indented.
    EXPECT_NE(system.find("gathered so far:\n{\n  \"a\": {\n    \"y\": {},\n    \"z\": []\n  },\n  \"b\": 1\n}\n\n"),
              std::string::npos);
}

}  // namespace
}  // namespace pagora::brainstorm
