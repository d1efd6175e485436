/*
 * Checks the text pieces of a turn without a server or settings: the system prompt built for a
 * concept, the joining of reply texts over several requests, the cutting of a reply into tokens,
 * and the result text of an unknown tool.
 */
#include <gtest/gtest.h>

#include "support/library_instances.h"
#include "brainstorm/brainstorm_turn.h"
#include "brainstorm_texts.h"
#include "json/record_fwd.h"
#include "text/utf8_text.h"

using pagora::text::reply_pieces;

namespace pagora::brainstorm {
namespace {

using nlohmann::json;
using testing::no_information;
using testing::reminder;

TEST(BrainstormTurnPieces, SystemPromptByConcept) {
    std::string base(base_system_text());
    // Size in bytes and newline count pin the base text, so an edit to it has to change these
    // numbers too.
    EXPECT_EQ(base.size(), 5224u);
    EXPECT_EQ(std::count(base.begin(), base.end(), '\n'), 71);
    EXPECT_EQ(base.back(), '\n');
    struct Case {
        json concept_value;
        std::string block;
    };
    // Null, arrays, strings and numbers count as no concept, just like an empty object. The last
    // case shows members sorted (b, a, t becomes a, b, t), a two-space indent and "é" left
    // unescaped.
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
    // Blank text is dropped beside tool calls or after earlier text, but kept as a lone final
    // answer. Text the reply already ends with, apart from outer spaces, is not added twice; other
    // text follows after a blank line.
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
    // A piece ends after each space, so the pieces joined give back the reply, double spaces
    // included.
    EXPECT_EQ(reply_pieces("Hello  world"), (std::vector<std::string>{"Hello ", " ", "world"}));
    EXPECT_EQ(reply_pieces("end "), (std::vector<std::string>{"end "}));
    EXPECT_TRUE(reply_pieces("").empty());
    EXPECT_EQ(tool_result_text("other"), "Tool executed.");
}

}  // namespace
}  // namespace pagora::brainstorm
