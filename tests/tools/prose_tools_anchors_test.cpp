#include <gtest/gtest.h>

#include "tools/manuscript_tools.h"

namespace pagora::workspace::testing {
namespace {

TEST(FindAnchorPosition, ExactThenLetterCaseThenVisibleText) {
    const std::string html = "<p>The door opened.</p><p>She waited &amp; listened.</p><blockquote><p>Quiet</p></blockquote>";
    struct Case {
        const char* anchor;
        std::optional<std::size_t> position;
    };
    const std::size_t first = html.find("</p>") + 4;
    const std::size_t second = html.find("</p>", first) + 4;
    const std::size_t quoted = html.find("</p>", second) + 4;
    const Case cases[] = {
        {"door", first},                         // exact, mid-paragraph
        {"  The door opened.  ", first},         // trimmed
        {"DOOR OPENED", first},                  // letter case
        {"opened. she", second},                 // visible text across paragraphs
        {"opened.\n\n  She   waited", second},   // white space collapsed
        {"waited &amp; listened", second},       // entities compared as written
        {"WAITED & listened", second},           // and text the tools escaped, as the model wrote it
        {"waited &amp;amp; listened", std::nullopt},
        {"quiet", quoted},                       // the first closing tag decides
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"elsewhere", std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(tools::find_anchor_position(html, test.anchor), test.position) << test.anchor;
    }
    // Found exactly with no closing tag after it: not found, and no later search is tried.
    EXPECT_EQ(tools::find_anchor_position("plain text <p>plain</p>", "text"), std::optional<std::size_t>(23));
    EXPECT_EQ(tools::find_anchor_position("<p>x</p> tail words", "tail"), std::nullopt);
}

TEST(FindAnchorPosition, LowerCasingKeepsHtmlPositions) {
    // Each "İ" lowers to three bytes: positions in the lowered text run ten bytes ahead of the HTML.
    std::string dotted;
    for (int index = 0; index < 10; ++index) dotted += "\xC4\xB0";
    const std::string html = "<p>" + dotted + "</p><p>ab</p><p>cd</p>";
    EXPECT_EQ(tools::find_anchor_position(html, "AB"), html.find("</p><p>cd") + 4);
    EXPECT_EQ(tools::find_anchor_position(html, dotted + " ab"), html.find("</p><p>cd") + 4);  // visible text
}

TEST(CollapseWhitespace, RunsBecomeOneSpace) {
    EXPECT_EQ(tools::collapse_whitespace("  a \t\n b\xC2\xA0\xE2\x80\x83" "c  "), "a b c");
    EXPECT_EQ(tools::collapse_whitespace(" \n "), "");
    EXPECT_EQ(tools::block_end_after("<h2>x</h2><li>y</li>", 0), std::optional<std::size_t>(10));
    EXPECT_EQ(tools::block_end_after("<p>x</P>", 0), std::nullopt);
}

}  // namespace
}  // namespace pagora::workspace::testing
