/*
 * Pins down the helpers that prepare chat history for a turn and the Markdown produced when a
 * request is dumped. The history tests shorten an earlier reply, strip hidden markers and pick
 * messages out of a list. The dump tests build messages, usage and responses in memory and compare
 * the rendered text, largely character for character, so spacing and headings are part of the
 * format. Only the loop test touches the disk: it appends two iterations to one file, and the
 * order of those calls decides what the file holds.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

#include "chat_turn/request_dump.h"
#include "chat_turn/turn_utilities.h"
#include "json/record.h"

using pagora::providers::JsonValue;
using pagora::providers::ProviderMessage;
using pagora::providers::ProviderRequest;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderRole;
using pagora::providers::ProviderToolCall;
using pagora::providers::TokenUsage;
using pagora::providers::ToolDefinition;
using pagora::providers::new_provider_message;

namespace pagora::chat_turn {
namespace {

// Sizes are counted in bytes after trimming and marker removal. Up to 600 the text comes back
// whole; above that it becomes a head of at most 300 bytes, an ellipsis line and a tail of at most
// 400.
TEST(TurnUtilities, CondensePreviousReply) {
    std::string para(280, 'a');
    struct Case {
        const char* name;
        std::string content;
        std::string expected;
    };
    const std::string six_hundred(600, 'x');
    const std::string long_text(2000, 'y');
    // "é" spans bytes 299 and 300, so the head stops before it.
    std::string split = std::string(299, 'h') + "\xC3\xA9" + std::string(1000, 't');
    // The 601-byte case ends in z to show that the tail is taken from the very end: 399 x and the
    // z make 400. In the paragraph case the first 300 bytes reach into the second paragraph, so
    // the head is cut back to the blank line at byte 280, and the tail starts after the blank line
    // inside it, leaving just "end".
    const Case cases[] = {
        {"600 bytes stay whole", "  " + six_hundred + "\n", six_hundred},
        {"601 bytes are condensed", six_hundred + "z", std::string(300, 'x') + "\n\n[…]\n\n" + std::string(399, 'x') + "z"},
        {"markers only", "<!--tool_proposals:[]--> <!--thinking:\"a\"-->  ", ""},
        {"paragraphs", para + "\n\nsecond" + std::string(600, 'b') + "\n\nend", para + "\n\n[…]\n\nend"},
        {"no blank line in the tail", long_text, std::string(300, 'y') + "\n\n[…]\n\n" + std::string(400, 'y')},
        {"character at byte 300", split, std::string(299, 'h') + "\n\n[…]\n\n" + std::string(400, 't')},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        MessageInput message{"assistant", entry.content};
        EXPECT_EQ(condense_previous_reply(&message), entry.expected);
    }
    // No message at all gives nullopt, while a message made only of markers gives an empty string
    // in the table above. Callers that want one answer for both pass the result through
    // non_empty_text.
    EXPECT_EQ(condense_previous_reply(nullptr), std::nullopt);
    // The temporary message lives until the full expression ends, so its address stays valid while
    // both nested calls run.
    EXPECT_EQ(non_empty_text(condense_previous_reply(&(const MessageInput&)MessageInput{"assistant", "  "})),
              std::nullopt);
}

TEST(TurnUtilities, MarkersAndHistoryWalks) {
    // Stripping stops at the first real text, so the trailing marker stays. A marker that is never
    // closed is left as it is, since it has no end to cut at.
    EXPECT_EQ(strip_leading_markers("\n<!--tool_results:[]-->\n<!--thinking:\"x\"-->Text <!--tool_calls:[]-->"),
              "Text <!--tool_calls:[]-->");
    EXPECT_EQ(strip_leading_markers("<!--thinking:\"never closed"), "<!--thinking:\"never closed");
    std::vector<MessageInput> history{{"user", "1"}, {"user", "2"}, {"assistant", "3"}, {"user", "4"},
                                      {"assistant", "5"}, {"user", "6"}};
    std::vector<std::string> seen;
    // The 4 is a window of messages, not a number of user messages. The last four are 3, 4, 5 and
    // 6, of which 6 and 4 come from the user, newest first; counting user messages would also
    // return 2 and 1.
    for (const MessageInput* item : recent_user_messages(history, 4)) seen.push_back(item->content);
    EXPECT_EQ(seen, (std::vector<std::string>{"6", "4"}));
    ASSERT_NE(last_assistant_message(history), nullptr);
    EXPECT_EQ(last_assistant_message(history)->content, "5");
    // Unlike the stripping above, this check also finds a marker in the middle of the text.
    MessageInput middle{"assistant", "text <!--tool_entities:[]--> more"};
    EXPECT_TRUE(has_hidden_markers(&middle));
    EXPECT_FALSE(has_hidden_markers(nullptr));
    EXPECT_TRUE(is_listed_phrase({"yes", "ok"}, "ok"));
    EXPECT_FALSE(is_listed_phrase({"yes", "ok"}, "OK"));
    EXPECT_EQ(collect_formatted_lines({"a", "b"}), (std::vector<std::string>{"- a", "- b"}));
}

TEST(TurnUtilities, MessageInputReadsObjectsAndPairs) {
    // Two JSON forms are read. An object may carry unknown keys but must have its content; an
    // array must hold exactly two items, role first, so one or three items throw.
    EXPECT_EQ(json::from_text<MessageInput>(R"({"role":"user","content":"Hi","extra":1})"), (MessageInput{"user", "Hi"}));
    EXPECT_EQ(json::from_text<MessageInput>(R"(["assistant","Yo"])"), (MessageInput{"assistant", "Yo"}));
    EXPECT_THROW(json::from_text<MessageInput>(R"({"role":"user"})"), json::Error);
    EXPECT_THROW(json::from_text<MessageInput>(R"(["user"])"), json::Error);
    EXPECT_THROW(json::from_text<MessageInput>(R"(["user","a","b"])"), json::Error);
}

TEST(RequestDump, MessagesAndUsage) {
    // Bodies of 200 and 201 bytes sit on either side of a limit: the shorter is written as it is,
    // the longer goes into a fenced block.
    std::vector<ProviderMessage> messages{new_provider_message(ProviderRole::user, std::string(200, 'a')),
                                          new_provider_message(ProviderRole::assistant, std::string(201, 'b')),
                                          new_provider_message(ProviderRole::tool, "")};
    messages[1].tool_calls = std::vector<ProviderToolCall>{{"c1", "read_outline", JsonValue{{"scope", "all"}}}};
    messages[2].tool_call_id = "c1";
    // The long body is fenced with four backticks, so a three-backtick block inside it would not
    // end the fence early. Tool calls are printed before the body.
    EXPECT_EQ(format_messages_markdown(messages),
              "### Message 1 — USER\n\n" + std::string(200, 'a') + "\n\n---\n\n" +
                  "### Message 2 — ASSISTANT\n\n**Tool call:** `read_outline` (id: `c1`)\n```json\n{\n  \"scope\": \"all\"\n}\n```\n\n"
                  "````markdown\n" + std::string(201, 'b') + "\n````\n\n---\n\n" +
                  "### Message 3 — TOOL\n\n**Tool call id:** `c1`\n\n\n\n---\n\n");
    EXPECT_EQ(format_token_usage(std::nullopt), "No usage data returned by provider.\n");
    TokenUsage usage;
    // Counts left unset show as a dash rather than 0, and the cache row appears only once its
    // count is set.
    usage.prompt_tokens = 12;
    EXPECT_EQ(format_token_usage(usage),
              "| Metric | Count |\n|--------|-------|\n| Prompt tokens | 12 |\n| Completion tokens | — |\n| Total tokens | — |\n");
    usage.cache_read_tokens = 4;
    EXPECT_NE(format_token_usage(usage).find("| Cache read tokens | 4 |\n"), std::string::npos);

    ProviderRequest request;
    request.model = "m";
    request.temperature = 1.0f;
    // An empty list still counts as 0 tools and still produces the Tool Definitions heading. Max
    // tokens is left unset and prints as "default".
    request.tools = std::vector<ToolDefinition>{};
    std::string text = request_dump_text(request, "OpenAi", "2026-01-02 03:04:05");
    EXPECT_NE(text.find("| Temperature | 1 |\n| Max tokens | default |\n| Tools | 0 |\n| Messages | 0 |\n\n"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("## Messages\n\n## Tool Definitions\n\n")) << text;
}

TEST(RequestDump, FolderNames) {
    // Each replaced character gives one underscore, with no collapsing, so "?!*" becomes three.
    // Outer spaces are trimmed, while inner spaces, hyphens, underscores and non-ASCII letters
    // stay.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b?", "a_b_"}, {"  Chapter 3 - draft_1  ", "Chapter 3 - draft_1"}, {"?!*", "___"},
        {"Élan 第二章", "Élan 第二章"}, {"tab\there", "tab_here"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(dump_folder_name_part(name), expected) << name;
}

TEST(RequestDump, LoopSectionsListOnlyTheNewMessages) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("pagora-loop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<ProviderMessage> sent{new_provider_message(ProviderRole::system, "S"),
                                      new_provider_message(ProviderRole::user, "U")};
    ProviderResponse first;
    first.tool_calls = {{"c1", "read_outline", JsonValue{{"a", 1}}}};
    append_loop_dump(folder, 1, sent, 2, first);
    sent.push_back(new_provider_message(ProviderRole::tool, "T"));
    ProviderResponse second;
    second.content = "Done";
    second.truncated = true;
    // The fourth argument is the size of the initial request. Iteration 1 has 2 - 2 = 0 new
    // messages and lists the whole request; here 3 - 2 = 1 is new, so only the tool message is
    // listed, numbered from 1 again. The title is written once.
    append_loop_dump(folder, 2, sent, 2, second);
    std::ifstream in(folder / "loop.md");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "# Agent Loop Iterations\n\n## Iteration 1\n\n*Total messages: 2 (0 new since initial request)*\n\n"
              "### Request messages\n\n### Message 1 — SYSTEM\n\nS\n\n---\n\n### Message 2 — USER\n\nU\n\n---\n\n"
              "### Response\n\n**Tool calls:**\n\n- `read_outline` (id: `c1`)\n  ```json\n  {\n    \"a\": 1\n  }\n  ```\n\n"
              "### Token usage\n\nNo usage data returned by provider.\n\n---\n\n"
              "## Iteration 2\n\n*Total messages: 3 (1 new since initial request)*\n\n"
              "### New messages since initial request\n\n### Message 1 — TOOL\n\nT\n\n---\n\n"
              "### Response\n\n**Content:**\n\n````markdown\nDone\n````\n\n"
              "**⚠ Response was truncated (hit max_tokens limit)**\n\n"
              "### Token usage\n\nNo usage data returned by provider.\n\n---\n\n");
    // EXPECT_EQ lets the test go on after a mismatch, so the folder is removed even when the text
    // differs.
    std::filesystem::remove_all(folder);
}
}  // namespace
}  // namespace pagora::chat_turn
