#include <fstream>
#include <sstream>

#include "brainstorm/brainstorm_tools.h"
#include "brainstorm/brainstorm_turn.h"
#include "brainstorm_fixture.h"
#include "json/record_fwd.h"
#include "text/utf8_text.h"

using pagora::providers::ToolDefinition;
using pagora::settings::ProviderType;
using pagora::text::reply_pieces;

namespace pagora::brainstorm {
namespace {

using nlohmann::json;
using testing::BrainstormTest;
using testing::ollama_call;
using testing::ollama_reply;
using testing::messages_of;
using Reply = testing::BrainstormModelServer::Reply;

const std::string no_information =
    "\nNo information gathered yet. The user just arrived. Give a brief, warm greeting and ask what they'd like to "
    "write about. Keep it short — one or two sentences, ending with a question. Example: \"I'd love to help you plan "
    "your book! What kind of story are you thinking about?\"";
const std::string reminder =
    "\n\nREMINDER — your response MUST end with a question mark (?) unless you are calling ready_to_create. No "
    "exceptions. Check your response before finishing — does it end with a question?";
const std::string greeting =
    "[The user just opened the new book brainstorm. They haven't said anything yet. Greet them warmly and ask what "
    "kind of book they'd like to write.]";
const std::string concept_result =
    "Book concept updated. Check if you now have everything needed (genre, 2+ named characters, conflict, chapter "
    "count confirmed by user). If yes, call ready_to_create now. If not, ask the user about what's missing.";

std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(PAGORA_TEST_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// The catalogue as the golden file holds it: one compact JSON line per tool.
std::string catalogue_lines() {
    std::string out;
    for (const ToolDefinition& tool : build_brainstorm_tools()) {
        pagora::json::Json line = {{"name", tool.name},
                                       {"description", tool.description},
                                       {"parameters", pagora::json::Json(tool.parameters)}};
        out += line.dump() + "\n";
    }
    return out;
}

TEST(BrainstormTools, TheCatalogueMatchesItsGoldenFile) {
    const std::string output = catalogue_lines();
    const std::string path = "brainstorm/brainstorm_tools.jsonl";
    if (std::getenv("PAGORA_REGENERATE_GOLDEN")) {
        std::ofstream(std::string(PAGORA_TEST_FIXTURES) + "/" + path, std::ios::binary) << output;
    }
    EXPECT_EQ(output, read_fixture(path));
    EXPECT_EQ(build_brainstorm_tools(), build_brainstorm_tools());
}

TEST(BrainstormTools, RequiredListsAndTypesAreAsDeclared) {
    std::vector<ToolDefinition> tools = build_brainstorm_tools();
    ASSERT_EQ(tools.size(), 2u);
    const json& concept_schema = tools[0].parameters;
    const json& ready = tools[1].parameters;
    EXPECT_EQ(tools[0].name, "update_book_concept");
    EXPECT_EQ(tools[1].name, "ready_to_create");
    EXPECT_FALSE(concept_schema.contains("required"));
    EXPECT_EQ(concept_schema["properties"].size(), 19u);
    EXPECT_EQ(ready["properties"].size(), 9u);
    EXPECT_EQ(ready["required"],
              json::array({"suggested_title", "chapter_count", "summary", "characters", "chapters"}));
    const json& properties = concept_schema["properties"];
    EXPECT_EQ(properties["characters"]["items"]["required"], json::array({"name", "role"}));
    EXPECT_EQ(properties["items"]["items"]["required"], json::array({"name", "item_type", "description"}));
    EXPECT_EQ(properties["locations"]["items"]["required"], json::array({"name", "location_type"}));
    EXPECT_EQ(ready["properties"]["relationships"]["items"]["required"],
              json::array({"character_a", "character_b", "type", "label"}));
    for (const json* integer : {&properties["book_count"], &properties["estimated_chapters"],
                                &ready["properties"]["chapter_count"]}) {
        EXPECT_EQ((*integer)["type"], "integer");
    }
    for (const char* list : {"tone", "themes", "key_plot_points", "inspirations"}) {
        EXPECT_EQ(properties[list]["items"], json::object({{"type", "string"}})) << list;
    }
    // Written out, members come in byte order whatever the order of declaration.
    EXPECT_EQ(ready["properties"]["relationships"]["items"].dump().rfind("{\"properties\":{\"character_a\":", 0), 0u);
    const std::string ready_text = ready.dump();
    const std::string ready_tail =
        R"(},"required":["suggested_title","chapter_count","summary","characters","chapters"],"type":"object"})";
    EXPECT_EQ(ready_text.rfind("{\"properties\":", 0), 0u);
    EXPECT_EQ(ready_text.substr(ready_text.size() - ready_tail.size()), ready_tail);

    std::string all = catalogue_lines();
    std::size_t texts_with_dash = 0;
    std::function<void(const json&)> visit = [&](const json& value) {
        if (!value.is_object() && !value.is_array()) return;
        for (const auto& member : value.items()) {
            if (value.is_object() && member.key() == "description" && member.value().is_string()) {
                if (member.value().get<std::string>().find("—") != std::string::npos) ++texts_with_dash;
            } else {
                visit(member.value());
            }
        }
    };
    for (const ToolDefinition& tool : tools) {
        if (tool.description.find("—") != std::string::npos) ++texts_with_dash;
        visit(tool.parameters);
    }
    EXPECT_EQ(texts_with_dash, 8u);
    EXPECT_NE(all.find("heros-journey"), std::string::npos);
    EXPECT_NE(all.find("sceptical"), std::string::npos);
    EXPECT_NE(all.find("signalled"), std::string::npos);
}

TEST(BrainstormTurnPieces, SystemPromptByConcept) {
    std::string base(base_system_text());
    EXPECT_EQ(base.size(), 5224u);
    EXPECT_EQ(std::count(base.begin(), base.end(), '\n'), 71);
    EXPECT_EQ(base.back(), '\n');
    struct Case {
        json concept_value;
        std::string block;
    };
    const std::vector<Case> cases = {
        {json::object(), no_information},
        {nullptr, no_information},
        {json::array(), no_information},
        {"x", no_information},
        {7, no_information},
        {json::parse(R"({"b":1,"a":{"z":[],"y":{}},"t":"Café"})"),
         "\nCurrent book concept gathered so far:\n{\n  \"a\": {\n    \"y\": {},\n    \"z\": []\n  },\n  \"b\": 1,\n"
         "  \"t\": \"Café\"\n}\n\nDo not ask for information already captured above. Focus on what's missing or ask "
         "if they'd like to add anything else."},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.concept_value.dump());
        EXPECT_EQ(build_system_prompt(item.concept_value), base + item.block + reminder);
    }
}

TEST(BrainstormTurnPieces, RepliesJoinAndCutIntoPieces) {
    struct Join {
        std::string reply;
        std::string text;
        bool with_tools;
        std::string expected;
    };
    const std::vector<Join> joins = {
        {"", "  ", true, ""},       {"", "  ", false, "  "},         {"", " Hi ", true, " Hi "},
        {"Hi", "Hi ", true, "Hi"},  {"Well. Hi", " Hi", false, "Well. Hi"}, {"A", "B", true, "A\n\nB"},
        {"A", " ", false, "A"},     {"A", "B ", false, "A\n\nB "},
    };
    for (const Join& join : joins) {
        std::string reply = join.reply;
        add_response_text(reply, join.text, join.with_tools);
        EXPECT_EQ(reply, join.expected) << "[" << join.reply << "] + [" << join.text << "]";
    }
    EXPECT_EQ(reply_pieces("Hello  world"), (std::vector<std::string>{"Hello ", " ", "world"}));
    EXPECT_EQ(reply_pieces("end "), (std::vector<std::string>{"end "}));
    EXPECT_TRUE(reply_pieces("").empty());
    EXPECT_EQ(tool_result_text("other"), "Tool executed.");
}

TEST_F(BrainstormTest, AGreetingTurnSendsThePromptAndTheTools) {
    model.script = [](int) { return Reply{200, ollama_reply("Hello  world")}; };
    Outcome outcome = send(json::array(), json::object());
    ASSERT_TRUE(outcome.ok) << outcome.answer.dump();
    EXPECT_TRUE(outcome.answer.is_null());

    ASSERT_EQ(model.seen_bodies().size(), 1u);
    json body = model.body(0);
    json messages = messages_of(body);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["role"], "system");
    EXPECT_EQ(messages[0]["content"], std::string(base_system_text()) + no_information + reminder);
    EXPECT_EQ(messages[1], json({{"role", "user"}, {"content", greeting}}));
    EXPECT_EQ(body["model"], "gen");
    EXPECT_EQ(body["options"]["temperature"], 0.7);
    EXPECT_EQ(body["options"]["num_ctx"], 8192);
    EXPECT_FALSE(body["options"].contains("num_predict"));
    EXPECT_EQ(body["keep_alive"], "17m");
    EXPECT_EQ(body["think"], false);
    EXPECT_EQ(body["stream"], false);

    std::vector<json> seen = seen_events();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], json({{"type", "token"}, {"data", "Hello "}}));
    EXPECT_EQ(seen[1], json({{"type", "token"}, {"data", " "}}));
    EXPECT_EQ(seen[2], json({{"type", "token"}, {"data", "world"}}));
    EXPECT_EQ(seen[3], json({{"type", "done"}, {"data", {{"content", "Hello  world"}}}}));
    EXPECT_EQ(states.find<BrainstormGenerationState>()->flag, nullptr);
}

TEST_F(BrainstormTest, TheCatalogueIsWhatOllamaAndOpenAiRequestsOffer) {
    const std::string golden = read_fixture("brainstorm/brainstorm_tools.jsonl");
    std::vector<json> expected;
    std::istringstream lines(golden);
    for (std::string line; std::getline(lines, line);) expected.push_back(json::parse(line));
    ASSERT_EQ(expected.size(), 2u);

    model.script = [](int) { return Reply{200, ollama_reply("Hi?")}; };
    ASSERT_TRUE(send(json::array(), json::object()).ok);
    settings.provider_type = ProviderType::open_ai;
    settings.openai_api_key = "sk-test-key-123456";
    write_settings();
    model.script = [](int) {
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
            EXPECT_EQ(body["tools"][index]["function"], expected[index]);
            // The schema's bytes as sent: members in byte order.
            EXPECT_NE(raw.find(expected[index]["parameters"].dump()), std::string::npos);
        }
    }
    json openai = json::parse(bodies[1]);
    EXPECT_FALSE(openai.contains("keep_alive"));
    EXPECT_EQ(openai["temperature"], 0.7);
    EXPECT_FALSE(openai.contains("max_tokens"));
    EXPECT_EQ(openai["messages"][0]["content"], std::string(base_system_text()) + no_information + reminder);
}

TEST_F(BrainstormTest, RolesAndConceptReachTheRequest) {
    model.script = [](int) { return Reply{200, ollama_reply("Next?")}; };
    json messages = json::array({{{"role", "User"}, {"content", "one"}},
                                 {{"role", "tool"}, {"content", "two"}},
                                 {{"role", "system"}, {"content", "three"}},
                                 {{"role", "assistant"}, {"content", "four"}},
                                 {{"role", "user"}, {"content", "five"}}});
    ASSERT_TRUE(send(messages, json::parse(R"({"b":1,"a":{"z":[],"y":{}}})")).ok);
    json sent = messages_of(model.body(0));
    ASSERT_EQ(sent.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"user", "one"}, {"user", "two"}, {"system", "three"}, {"assistant", "four"}, {"user", "five"}};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(sent[index + 1]["role"], expected[index].first) << index;
        EXPECT_EQ(sent[index + 1]["content"], expected[index].second) << index;
    }
    std::string system = sent[0]["content"];
    EXPECT_NE(system.find("gathered so far:\n{\n  \"a\": {\n    \"y\": {},\n    \"z\": []\n  },\n  \"b\": 1\n}\n\n"),
              std::string::npos);
}

}  // namespace
}  // namespace pagora::brainstorm
