// What the loop's first request offers: the tool catalogue, the project context and the history window.
#include "support/library_instances.h"
#include "agent_loop_fixture.h"
#include "chat_turn/prompt_texts.h"
#include "json/record.h"
#include "tools/tool_definitions.h"

namespace pagora {
namespace {

using testing::AgentLoopTest;

TEST_F(AgentLoopTest, TheRequestOffersTheCatalogueAndTheProjectContext) {
    write_settings();
    model.script(ollama_reply({}, "Hello"));
    ASSERT_TRUE(call("chat_send_message", turn_args("Hi")).ok);
    json::Json body = request_body(0);
    std::vector<std::string> offered;
    for (const json::Json& tool : body["tools"]) offered.push_back(tool["function"]["name"].get<std::string>());
    std::vector<std::string> catalogue;
    for (auto group : {tools::build_read_tool_definitions(), tools::build_write_tool_definitions(),
                       tools::build_prose_tool_definitions(), tools::build_outline_tool_definition()}) {
        for (const auto& tool : group) catalogue.push_back(tool.name);
    }
    EXPECT_EQ(offered.size(), 34u);
    EXPECT_EQ(offered, catalogue);

    std::string system = body["messages"][0]["content"].get<std::string>();
    EXPECT_TRUE(system.starts_with("YOUR ROLE:\nYou are Pagora — a creative writing assistant"));
    const std::string joint = "\n\n---\n\n---DYNAMIC---\n\n---\n\n";
    std::size_t first = system.find(joint);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(system.find(joint, first + 1), std::string::npos);
    EXPECT_NE(system.find("\n\n---\n\n" + std::string(chat_turn::tools_text) + "\n\n---\n\nBOOK CONTEXT:\nA harbour town."),
              std::string::npos);
    EXPECT_NE(system.find("BOOK STRUCTURE (compact table of contents — chapter titles with one-line summaries for the "
                          "active book, titles only for other books. For full chapter synopses or scene-level detail, "
                          "use the read_outline tool):\n### Chapter 1: Arrival\n  Mira lands.\n  (2 scenes)\n"
                          "### Chapter 2: Storm\n\n\nSTORY BIBLE: 2 characters — use read_story_bible to see "
                          "characters, relationships, items, timelines, and what each character knows at each story "
                          "event.\n\nSTORY BIBLE (auto-injected)\n\n"),
              std::string::npos)
        << system;
    EXPECT_NE(system.find("over-emphasising them):\n### Decisions\n- Mira never swims.\n### Notes\n- The author is Ana."),
              std::string::npos);
    EXPECT_NE(system.find(joint + chat_turn::conversational_voice_text), std::string::npos);
}

TEST_F(AgentLoopTest, TheHistoryWindowAndContextUsage) {
    settings.conversation_window = 16;
    write_settings();
    model.script(ollama_reply({}, "Hello"));
    json::Json history = json::Json::array();
    for (int index = 0; index < 18; ++index) {
        bool assistant = index % 2 == 1;
        std::string content = "item " + std::to_string(index);
        if (assistant) content = "<!--tool_calls:[]--><!--thinking:\"x\"-->\n" + content;
        history.push_back({{"role", assistant ? "assistant" : "user"}, {"content", content}});
    }
    ASSERT_TRUE(call("chat_send_message", turn_args("Now", history)).ok);
    json::Json body = request_body(0);
    ASSERT_EQ(body["messages"].size(), 18u);
    EXPECT_EQ(body["messages"][1]["content"], "item 2");
    EXPECT_EQ(body["messages"][2]["content"], "item 3");
    EXPECT_EQ(body["messages"][17]["content"], "Now");
    std::uint64_t used = 0;
    for (const json::Json& message : body["messages"]) used += message["content"].get<std::string>().size();
    auto usage = events_of("context_usage");
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(json::dump(usage[0]["data"]),
              R"({"used_chars":)" + std::to_string(used) + R"(,"budget_chars":65536,"message_count":16})");
}

}  // namespace
}  // namespace pagora
