/*
 * Checks the conversion of Markdown to scene HTML, in which text credited to the AI is wrapped in
 * a marking span, and the line comparison that decides the credit. Without a reference text all
 * prose is marked. With one, each line is set against the reference lines, and what it shares with
 * the best match at its start and end is marked. The second test pins down the comparison by
 * itself, with its threshold and score.
 */
#include <gtest/gtest.h>

#include "tools/scene_html_from_markdown.h"

namespace pagora::tools {
namespace {

/// "{" and "}" in an expected text stand for the AI span's opening and closing tags.
std::string marks(std::string_view text) {
    // Expands the braces only and does no escaping, so expected texts must already hold entities
    // such as &amp; and cannot contain a literal brace.
    std::string out;
    for (char byte : text) {
        if (byte == '{') {
            out += "<span data-ai-authored=\"true\">";
        } else if (byte == '}') {
            out += "</span>";
        } else {
            out.push_back(byte);
        }
    }
    return out;
}

TEST(MarkdownToSceneHtml, BlocksLinesAndMarks) {
    struct Case {
        const char* label;
        std::string markdown;
        std::optional<std::string> ai_text;
        std::string expected;  // in the notation of marks()
    };
    // In the edited line "She ran to the old mill at dawn." the reference has "walked", so the
    // shared "She " and the shared tail are marked and "ran" is left to the author. The heading
    // "Short" stays unmarked even though it is identical, because it is under the 12-byte minimum.
    // In the tie, both references share 8 characters; the later one shares the end, so the end is
    // marked. The letters é and è share their first byte, but must not be split there.
    const Case cases[] = {
        {"empty", "", std::nullopt, ""},
        {"white space only", " \n\n\t\n", std::nullopt, ""},
        {"two lines of one block", "Hello\nWorld", std::nullopt, "<p>{Hello}</p><p>{World}</p>"},
        {"heading and paragraph", "# Title\n\nText", std::nullopt, "<h1>{Title}</h1><p>{Text}</p>"},
        {"three heading levels", "## Two\n\n### Three", std::nullopt, "<h2>{Two}</h2><h3>{Three}</h3>"},
        {"not headings", "#Title\n\n#### Title\n\n----", std::nullopt, "<p>{#Title}</p><p>{#### Title}</p><p>{----}</p>"},
        {"scene breaks are never marked", "***\n\n---\n\n___", std::nullopt,
         "<p class=\"scene-break\">***</p><p class=\"scene-break\">***</p><p class=\"scene-break\">***</p>"},
        {"asterisks inside a paragraph block", "Para\n***", std::nullopt, "<p>{Para}</p><p>{***}</p>"},
        {"CR LF pairs keep one block", "A\r\n\r\nB", std::nullopt, "<p>{A}</p><p>{B}</p>"},
        {"a heading swallows its block", "# Title\r\n\r\nText", std::nullopt, "<h1>{Title\r\n\r\nText}</h1>"},
        {"lines are trimmed, blank ones dropped", "  one  \n\n\n   \n two", std::nullopt, "<p>{one}</p><p>{two}</p>"},
        {"inline Markdown stays as written", "*em* and _u_ [l](x) - item", std::nullopt,
         "<p>{*em* and _u_ [l](x) - item}</p>"},
        {"model text is escaped", "Tom & Jerry <b>", std::nullopt, "<p>{Tom &amp; Jerry &lt;b&gt;}</p>"},
        {"quotes escaped, apostrophes kept", "\"Don't,\" she said.", std::nullopt,
         "<p>{&quot;Don't,&quot; she said.}</p>"},
        {"an empty reference list marks nothing", "Hello\nWorld", std::string(" \n\n "), "<p>Hello</p><p>World</p>"},
        {"unedited prose", "# Short\n\nA line of prose that is long.\n\n# A much longer heading",
         std::string("# Short\n\nA line of prose that is long.\n\n# A much longer heading"),
         "<h1>Short</h1><p>{A line of prose that is long.}</p><h1>{A much longer heading}</h1>"},
        {"an edited line keeps head and tail", "She ran to the old mill at dawn.",
         std::string("She walked to the old mill at dawn."), "<p>{She }ran{ to the old mill at dawn.}</p>"},
        {"the author's own line", "Completely new sentence here.", std::string("Nothing alike at all, my friend"),
         "<p>Completely new sentence here.</p>"},
        {"equal scores: the later reference wins", "abcdefghijklmnop", std::string("abcdefghXXXXXXXX\nXXXXXXXXijklmnop"),
         "<p>abcdefgh{ijklmnop}</p>"},
        {"the split is made before escaping", "Tom & Jerry ran to the mill.",
         std::string("Tom & Jerry walked to the mill."), "<p>{Tom &amp; Jerry }ran{ to the mill.}</p>"},
        {"prefixes count characters, not bytes", "\xC3\xA9" "clair au chocolat noir",
         std::string("\xC3\xA8" "clair au chocolat noir"), "<p>\xC3\xA9{clair au chocolat noir}</p>"},
        {"multi-byte head", "Caf\xC3\xA9 noir \xC3\xA9tait bon.", std::string("Caf\xC3\xA9 cr\xC3\xA8me \xC3\xA9tait bon."),
         "<p>{Caf\xC3\xA9 }noir{ \xC3\xA9tait bon.}</p>"},
    };
    for (const Case& test : cases) {
        // A missing reference and a blank one are different inputs: the first marks everything,
        // the second nothing.
        EXPECT_EQ(markdown_to_scene_html(test.markdown, test.ai_text), marks(test.expected)) << test.label;
    }
}

// Length and threshold are measured in bytes, while the shared start and end are counted in
// characters.
TEST(MarkdownToSceneHtml, SimilarLinesMixBytesAndCharacters) {
    struct Case {
        std::string line;
        std::string reference;
        bool similar;
        std::size_t score;
    };
    // The score adds the shared start and the shared end without removing an overlap, so 12 equal
    // characters give 12 + 12 = 24. A line of 12 bytes needs 12 / 3 = 4: "abcd" reaches it and
    // "abc" does not. The literals are split after the hex escapes because a following c or d
    // would be read as another hex digit.
    const Case cases[] = {
        {"short", "short", false, 10},                   // below 12 bytes
        {"abcdefghijkl", "abcdefghijkl", true, 24},      // prefix and suffix overlap
        {"abcdefghijkl", "zzzzzzzzzzzz", false, 0},
        {"abcdXXXXXXXX", "abcdYYYYYYYY", true, 4},       // 4 >= 12 / 3
        {"abcXXXXXXXXX", "abcYYYYYYYYY", false, 3},
        // 16 bytes but 12 characters: the threshold is 16 / 3 = 5, and four shared characters miss it.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" "cccccccc", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" "dddddddd", false, 4},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(is_similar_line(test.line, test.reference), test.similar) << test.line;
        // The score is checked for dissimilar lines too: "short" against itself scores 5 + 5 = 10
        // but is still too short to be similar.
        EXPECT_EQ(line_match_score(test.line, test.reference), test.score) << test.line;
    }
}

}  // namespace
}  // namespace pagora::tools
