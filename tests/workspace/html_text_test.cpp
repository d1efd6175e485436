/*
 * Checks how scene HTML is turned into plain text, counted in words and escaped. Tag stripping is
 * tested three ways: against fixed examples, against a small character-by-character model, and
 * against a full parse. The parse comparison runs over scenes built from a novel and over
 * thousands of generated scraps of markup. Word counting and escaping use tables of expected
 * results.
 */
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "workspace/html_text.h"
#include "workspace/word_count.h"

namespace pagora::workspace {
namespace {

/// The plain character rule for text whose tags hold no ">" inside them: "<" opens a tag, ">" closes
/// it with one space unless the output ends in a space or a line feed.
std::string strip_by_characters(const std::string& html) {
    std::string out;
    bool inside = false;
    for (char byte : html) {
        if (byte == '<') {
            inside = true;
        } else if (byte == '>') {
            inside = false;
            // A ">" outside a tag is treated the same way: in "a > b" the output already ends in a
            // space, so the bracket just vanishes and "a  b" remains.
            if (out.empty() || (out.back() != ' ' && out.back() != '\n')) out.push_back(' ');
        } else if (!inside) {
            // Characters after an unclosed "<" never arrive here, so they are lost up to the next
            // ">" or the end.
            out.push_back(byte);
        }
    }
    return out;
}

TEST(StripHtmlTags, ReplacesEachTagByOneSpaceAndKeepsReferences) {
    struct Case {
        const char* html;
        const char* stripped;
    };
    // The cases with a quoted ">" and with a ">" in a comment are where the plain character rule
    // fails: it would end the first tag at x> and leave y" in the text. References such as &nbsp;
    // stay as written.
    const Case cases[] = {
        {"<p>Hello</p><p>World</p>", " Hello World "},
        {"<p>w<em>or</em>d</p>", " w or d "},
        {"<p>a&nbsp;b &amp; c</p>", " a&nbsp;b &amp; c "},
        {"plain text", "plain text"},
        {"", ""},
        {"<p>kept <unclosed and lost", " kept "},
        {"<p>line</p>\n<p>next</p>", " line \nnext "},
        {"a > b", "a  b"},
        {"<p title=\"x>y\">inside</p>", " inside "},
        {"<p>a<!-- note > here -->b</p>", " a b "},
        {"<p>stray</span> end</p>", " stray  end "},
        {"\n<p>x</p>", "\nx "},
        {"<p><span data-note-id=\"n1\" data-note-color=\"red\">anchor</span> text</p>", " anchor  text "},
    };
    for (const Case& item : cases) EXPECT_EQ(strip_html_tags(item.html), item.stripped) << item.html;
}

TEST(StripHtmlTags, MatchesTheCharacterRuleOnEditorFragments) {
    // None of these tags holds an inner ">", so the simple model is exact. The misnested marks and
    // the loose text in a table matter because an HTML tree builder rearranges them, while the
    // expected text keeps source order.
    const char* fragments[] = {
        "<p style=\"text-align: center\">Centred</p><h1>Title</h1><h2></h2><h3>x</h3>",
        "<blockquote><p>quoted</p></blockquote><ul><li><p>one</p></li><li><p>two</p></li></ul>",
        "<ol><li>a</li></ol><pre><code>int x = 1;</code></pre><hr><p>after<br>break</p>",
        "<p><strong>b</strong><em>i</em><u>u</u><s>s</s><code>c</code></p>",
        "<p><span data-ai-authored=\"true\">machine</span> and <span data-note-id=\"x\">note</span></p>",
        "<p><b><i>misnested</b></i> text</p><p></p>",
        "<table><tr><td>cell</td></tr>loose</table>",
        "<p>caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve</p>",
    };
    for (const char* fragment : fragments) {
        EXPECT_EQ(strip_html_tags(fragment), strip_by_characters(fragment)) << fragment;
    }
}

/// Scenes as the editor writes them: a public-domain novel's paragraphs, escaped, under the editor's
/// block and mark elements and its note and authorship spans.
std::vector<std::string> editor_scenes() {
    // Binary mode leaves line endings as stored; the loop below drops a trailing carriage return
    // itself, so blank lines are recognised with either ending.
    std::ifstream in(std::string(PAGORA_TEST_FIXTURES) + "/import/pride-and-prejudice.txt", std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    std::vector<std::string> paragraphs;
    std::string line, paragraph;
    while (std::getline(whole, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            // Escaping happens before the block markup is wrapped around the paragraph, so only
            // the prose is escaped. Further blank lines find an empty paragraph and add nothing.
            if (!paragraph.empty()) paragraphs.push_back(escape_html_text(paragraph));
            paragraph.clear();
        } else {
            paragraph += (paragraph.empty() ? "" : " ") + line;
        }
    }
    const char* blocks[][2] = {{"<p>", "</p>"}, {"<p style=\"text-align: center\">", "</p>"}, {"<h2>", "</h2>"},
                               {"<blockquote><p>", "</p></blockquote>"}, {"<ul><li><p>", "</p></li></ul>"},
                               {"<p><em>", "</em></p>"}, {"<p><strong>", "</strong><br></p>"},
                               {"<p><span data-note-id=\"n-7\" data-note-color=\"yellow\">", "</span></p>"},
                               {"<p><span data-ai-authored=\"true\">", "</span></p><hr>"}};
    std::vector<std::string> scenes;
    std::string scene;
    for (std::size_t index = 0; index < paragraphs.size(); ++index) {
        // Seven shares no factor with the nine blocks, so stepping by it visits all of them before
        // repeating: 0, 7, 5, 3, 1, 8, 6, 4, 2.
        const auto& block = blocks[index * 7 % std::size(blocks)];
        scene += block[0] + paragraphs[index] + block[1];
        // Closes a scene after 25 paragraphs and empties the buffer in the same step. A remainder
        // of fewer than 25 is not returned.
        if (index % 25 == 24) scenes.push_back(std::exchange(scene, {}));
    }
    return scenes;
}

/// Markup of every kind the parser treats apart: quoted ">" and "<", comments, declarations, raw text,
/// foreign content, stray brackets and tags cut off by the end.
std::vector<std::string> generated_markup() {
    // Whole tokens, many broken or unbalanced, are strung together at random, so constructs open
    // and close in unlikely places.
    const char* pieces[] = {
        "<p>", "</p>", "<em>", "</em>", "<b>", "</i>", "<br/>", "<p/ >", "<hr>", "text ", "caf\xC3\xA9", "&amp;",
        "\n", " ", "<", ">", "</", "</>", "</ x>", "=", "\"", "'", "<a title=\"x>y\">", "<a title='<'>",
        "<a title='>'>", "<div a=b>", "<div a=\"b\"c>", "<div a=x\" b=\"y>z\">", "<a //=\"x>y\">", "<p\ttitle = 'q'>",
        "<!-- c -->", "<!-- a > b -->", "<!--", "-->", "<!-->", "<?pi x>", "<!DOCTYPE html>", "<![CDATA[", "]]>",
        "<script>", "</script>", "<style>", "</style>", "<textarea>", "</textarea>", "<title>", "<plaintext>",
        "<svg>", "</svg>", "<table>", "<td>", "<tr>", "</table>", "<html>", "<body>", "<head>", "<p a=\"",
        "<p<b>", "<<p>", "<P CLASS=X>", "<ruby><rt>", "<select><option>", "<frameset>", "<template>", "</template>"};
    // A fixed seed makes a failing text come up again on the next run with the same standard
    // library.
    std::mt19937 random(53);
    // Both bounds of the distribution are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 24);
    std::vector<std::string> texts;
    for (int index = 0; index < 4000; ++index) {
        std::string text;
        for (int count = length(random); count > 0; --count) text += pieces[pick(random)];
        texts.push_back(std::move(text));
    }
    // Single characters that move the tokenizer between its tag and attribute states.
    const std::string characters = "<>\"'=/ a\tpb!-?x\n&";
    std::uniform_int_distribution<std::size_t> pick_character(0, characters.size() - 1);
    for (int index = 0; index < 20000; ++index) {
        std::string text;
        // Two draws are added, giving 2 to 48 characters per text.
        for (int count = length(random) + length(random); count > 0; --count) text += characters[pick_character(random)];
        texts.push_back(std::move(text));
    }
    return texts;
}

TEST(StripHtmlTags, GivesTheParsersTextOnEditorScenesAndGeneratedMarkup) {
    std::vector<std::string> scenes = editor_scenes();
    // A missing or short fixture would leave the loop with little or nothing to compare and the
    // test would pass; more than 80 scenes means at least 2025 paragraphs were read.
    ASSERT_GT(scenes.size(), 80u);
    for (const std::string& scene : scenes) {
        // The editor's scenes need no parse: the character rule alone gives the parser's text.
        std::string parsed = strip_tags_by_parse(scene);
        ASSERT_EQ(strip_tags_by_characters(scene), parsed) << scene;
        ASSERT_EQ(strip_html_tags(scene), parsed) << scene;
    }
    // Only the public function is compared here, since the character rule alone need not match a
    // parse on broken markup. ASSERT stops at the first mismatch among 24000 texts.
    for (const std::string& text : generated_markup()) ASSERT_EQ(strip_html_tags(text), strip_tags_by_parse(text)) << text;
}

TEST(WordCount, CountsRunsBetweenUnicodeWhiteSpaceThatHoldALetterOrDigit) {
    struct Case {
        const char* html;
        std::uint32_t words;
    };
    // Text is split before references are read: "a&nbsp;b" is one run, while a real U+00A0
    // separates two. In the Salt case &amp; and &#8212; stand for punctuation and do not count,
    // but &#65; is "A" and &#x31; is "1", giving 4. Literals are broken before letters such as b
    // because a hex escape would otherwise absorb them.
    const Case cases[] = {
        {"<p>Hello</p><p>World</p>", 2},
        {"<p>w<em>or</em>d</p>", 3},
        {"<p>a&nbsp;b</p>", 1},
        {"<p>a\xC2\xA0" "b</p>", 2},
        {"<p>a\xE3\x80\x80" "b\xE2\x80\x83" "c\xE2\x80\xA8" "d</p>", 4},
        {"<p>a\xE2\x80\x8B" "b</p>", 1},  // U+200B is not White_Space
        {"", 0},
        {"<p></p>", 0},
        {"  \t\n  ", 0},
        {"<p>  several   spaces  </p>", 2},
        {"one\xC2\x85two", 2},
        {"<p>bad \xFF\xFE bytes</p>", 2},
        {"<p><strong>one hundred and thirteen</strong>, said she</p>", 6},
        {"<p>Wait <span data-note-id=\"n1\">here</span>, then go \xE2\x80\x94 now \xE2\x80\xA6 !</p>", 5},
        {"<p>Salt &amp; pepper &#8212; &#65; &#x31;</p>", 4},
        {"<p>caf\xC3\xA9 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE6\xB0\xB4 1984 -- ... \"\"</p>", 4},
    };
    for (const Case& item : cases) EXPECT_EQ(scene_word_count(item.html), item.words) << item.html;
}

TEST(EscapeHtmlText, WritesMarkupCharactersAsReferences) {
    // The ampersands of the new references must not be escaped again; replacing "&" after "<"
    // would turn &lt; into &amp;lt;.
    EXPECT_EQ(escape_html_text("<script>\"a\" & 'b'</script>"),
              "&lt;script&gt;&quot;a&quot; &amp; &#39;b&#39;&lt;/script&gt;");
    EXPECT_EQ(escape_html_text("caf\xC3\xA9"), "caf\xC3\xA9");
}

}  // namespace
}  // namespace pagora::workspace
