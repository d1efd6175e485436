/*
 * Checks how a router model's answer becomes a RouterDecision, whether it arrives as tool call
 * arguments or as plain text lines. Both paths fall back to default values instead of failing when
 * a field is missing or unusable. The chapter hint parser is tested alone and again through both
 * paths, and the schema of the tool offered to the model is compared as JSON text. JSON objects
 * come out with their keys in alphabetical order, which the expected strings rely on.
 */
#include <gtest/gtest.h>

#include "chat_turn/router_decision.h"

using pagora::providers::JsonValue;
using pagora::providers::ToolDefinition;

namespace pagora::chat_turn {
namespace {

// Parses the arguments and serialises the decision again, so one string comparison covers all
// fields, including those that kept their defaults.
TEST(RouterParsing, ToolCallArguments) {
    struct Case {
        const char* name;
        const char* arguments;
        const char* decision;
    };
    // "Canon-Edit" becomes canon_edit, while "crosslink" gains a hyphen. The string "true" is no
    // boolean, so write_action stays false. Lists drop empty strings and numbers but keep repeats,
    // as with the second "Lumen". A structural reference needs a level and a textual identifier,
    // so of three just the first survives. An empty title stays "", whereas a missing one is null.
    const Case cases[] = {
        {"enums trimmed and lower-cased", R"({"task_type":"Canon-Edit","tone":"  CANONICAL ","retrieval_mode":"CHAPTER"})",
         R"({"chapters":[],"retrieval_mode":"chapter","search_queries":[],"structural_refs":[],"task_type":"canon_edit","title":null,"tone":"canonical","write_action":false})"},
        {"unknown words and wrong kinds", R"({"task_type":3,"tone":"friendly","retrieval_mode":7,"write_action":"true"})",
         R"({"chapters":[],"retrieval_mode":"semantic","search_queries":[],"structural_refs":[],"task_type":"question","title":null,"tone":"conversational","write_action":false})"},
        {"lists", R"({"search_queries":["Lumen","",7,"Kael Lyra","Lumen"],"structural_refs":[{"level":"chapter","identifier":"3"},{"level":"scene"},{"level":"book","identifier":2}],"chapter":"3, 5","title":"","write_action":true})",
         R"({"chapters":["3","5"],"retrieval_mode":"semantic","search_queries":["Lumen","Kael Lyra","Lumen"],"structural_refs":[{"identifier":"3","level":"chapter"}],"task_type":"question","title":"","tone":"conversational","write_action":true})"},
        {"crosslink spellings", R"({"task_type":"crosslink"})",
         R"({"chapters":[],"retrieval_mode":"semantic","search_queries":[],"structural_refs":[],"task_type":"cross-link","title":null,"tone":"conversational","write_action":false})"},
        {"not an object", R"(["summary"])",
         R"({"chapters":[],"retrieval_mode":"semantic","search_queries":[],"structural_refs":[],"task_type":"question","title":null,"tone":"conversational","write_action":false})"},
    };
    for (const Case& entry : cases) {
        // Names the failing case in the output, since all of them share one assertion.
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(serialize_router_decision(parse_router_tool_call(JsonValue::parse(entry.arguments))).dump(),
                  entry.decision);
    }
}

TEST(RouterParsing, ChapterHints) {
    // Commas and blanks separate the parts, a no-break space included, and repeats are kept. The
    // words "none" and "null" mean no chapter when written in lower case; "None" is treated as an
    // ordinary word and lower-cased, giving {"none"}.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"3, 5", {"3", "5"}}, {"none", {}}, {"", {}}, {"null", {}}, {"None", {"none"}},
        {"Chapter 3", {"chapter", "3"}}, {"4,4\u00a05", {"4", "4", "5"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_chapter_hint(text), expected) << text;
}

TEST(RouterParsing, TextAnswers) {
    // Keys match whatever their case, and with a space in place of the underscore. The title loses
    // its quotes but keeps its capitals, and the carriage return does not end up in the value.
    RouterDecision decision =
        parse_router_text_fallback("Task Type: Rewrite\r\nTONE: canonical\ntitle: \"The Harbour Scene\"\nchapter: None\n");
    EXPECT_EQ(decision.task_type, TaskType::rewrite);
    EXPECT_EQ(decision.tone, Tone::canonical);
    EXPECT_EQ(decision.title, "The Harbour Scene");
    // Here "None" does give an empty list, unlike in a direct call of parse_chapter_hint.
    EXPECT_TRUE(decision.chapters.empty());
    EXPECT_FALSE(decision.write_action);
    // The line without a colon is passed over, and the later tone line decides.
    EXPECT_EQ(parse_router_text_fallback("tone: analytical\nno colon here\ntone: canonical").tone, Tone::canonical);
    EXPECT_EQ(parse_router_text_fallback("chapter: Chapter 3, 5").chapters,
              (std::vector<std::string>{"chapter", "3", "5"}));
    // Text with no known key leaves a decision equal to a default-constructed one.
    EXPECT_EQ(parse_router_text_fallback("nothing useful"), RouterDecision{});
}

TEST(RouterParsing, TheClassificationTool) {
    std::vector<ToolDefinition> tools = build_router_tool_schema();
    // Must stop the test on failure, because the lines below index the first tool.
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].name, "classify_intent");
    EXPECT_EQ(tools[0].description, "Classify the user's message intent and plan retrieval for the book-writing assistant.");
    const JsonValue& parameters = tools[0].parameters;
    // Six of the eight properties are required; chapter and structural_refs may be left out, and
    // the parser then yields empty lists.
    EXPECT_EQ(parameters["required"].dump(),
              R"(["task_type","tone","retrieval_mode","search_queries","write_action","title"])");
    // The enum holds the exact spellings that serialised decisions use, so "cross-link" has a
    // hyphen where "canon_edit" has an underscore.
    EXPECT_EQ(parameters["properties"]["task_type"].dump(),
              R"({"description":"The type of task the user is requesting.","enum":["brainstorm","canon_edit","critique","cross-link","expansion","question","rewrite","summary"],"type":"string"})");
    EXPECT_EQ(parameters["properties"]["structural_refs"]["items"].dump(),
              R"({"properties":{"identifier":{"description":"The name or number identifying this structural element","type":"string"},"level":{"description":"The structural level: book, chapter, or scene","type":"string"}},"required":["level","identifier"],"type":"object"})");
    EXPECT_EQ(parameters["properties"]["search_queries"]["items"].dump(), R"({"type":"string"})");
    std::vector<std::string> keys;
    // Iteration follows the sorted keys, not the order in which the schema was built.
    for (const auto& [key, value] : parameters["properties"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"chapter", "retrieval_mode", "search_queries", "structural_refs",
                                              "task_type", "title", "tone", "write_action"}));
}

}  // namespace
}  // namespace pagora::chat_turn
