/*
 * Pins how manuscript HTML becomes plain index text, how that text is cut into chunks with
 * headings, how it is hashed, and how cuts respect UTF-8 characters. The first two tests are
 * tables of input and exact output, so a change in whitespace or in a cut point shows up as a
 * failure.
 */
#include <gtest/gtest.h>

#include "index/content_hash.h"
#include "index/index_text.h"
#include "text/utf8_text.h"

using pagora::text::ceil_char_boundary;
using pagora::text::clip_to_bytes;
using pagora::text::floor_char_boundary;

namespace pagora::index {
namespace {

TEST(IndexText, HtmlBecomesIndexText) {
    // These rows also fix the limits of the conversion: entities stay encoded, list items and h4
    // get no marker or break, and a run of empty paragraphs shrinks to three newlines. A bare ">"
    // survives, but the text from a bare "<" onwards is lost up to the next ">". A blockquote that
    // is not closed gets no "> " prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"<h1>Title</h1><p>One <strong>two</strong> <em>three</em>.</p><p><br></p><p>Four</p>",
         "# Title\n\nOne **two** *three*.\n\n\nFour"},
        {"<blockquote><p>Quoted line</p><p>Second</p></blockquote><p>After</p>", "> Quoted line\n> Second\n\nAfter"},
        {"<p>a &amp; b</p><ul><li>x</li><li>y</li></ul><h4>Deep</h4>", "a &amp; b\n\nxyDeep"},
        {"<p>Line one<br />Line two</p><hr><p>End</p>", "Line one\nLine two\n\n\n---\n\nEnd"},
        {"<p>5 > 3 and 2 < 4 ok</p>", "5 > 3 and 2"},
        {"<p>x</p><p></p><p></p><p></p><p></p><p></p><p>y</p>", "x\n\n\ny"},
        {"", ""},
        {"<p style=\"a\">Styled</p><code>c</code>", "Styled\n\n`c`"},
        {"<blockquote>open only<p>p</p>", "open onlyp"},
        {"<blockquote><p> a </p><p></p></blockquote>", "> a\n>"},
    };
    for (const auto& [html, text] : cases) EXPECT_EQ(html_to_index_text(html), text) << html;
}

TEST(IndexText, ChunksFollowSectionsSeparatorsAndOverlap) {
    using Chunks = std::vector<TextChunk>;
    struct Case {
        std::string text;
        std::uint32_t size, overlap;
        Chunks chunks;
    };
    const std::string tens = std::string(10, 'a') + "\n\n" + std::string(30, 'b');
    // Sizes count bytes: with size 3, "ab" stops early because the two-byte é would make 4. The
    // size is a target, not a cap: after a paragraph break the 30 b's stay whole at size 20, and
    // an overlap of 5 makes that chunk 5 + 2 + 30 = 37 bytes. Text with no separator is cut hard
    // and without overlap. An empty heading is "", while text under no heading has nullopt.
    const Case cases[] = {
        {"# A\nalpha beta\n## B\ngamma", 1500, 200, {{"# A\nalpha beta", "A"}, {"## B\ngamma", "B"}}},
        {"intro\n# H\nbody", 1500, 200, {{"intro", std::nullopt}, {"# H\nbody", "H"}}},
        {"# Part One\n## Chapter 1\ntext", 1500, 200, {{"# Part One", "Part One"}, {"## Chapter 1\ntext", "Chapter 1"}}},
        {"aaaa bbbb cccc dddd", 9, 5, {{"aaaa bbbb", {}}, {"bbbb cccc", {}}, {"cccc dddd", {}}}},
        {"aaaa bbbb cccc dddd", 9, 0, {{"aaaa bbbb", {}}, {"cccc dddd", {}}}},
        {"p1 p1 p1\n\np2 p2 p2\n\np3 p3 p3", 18, 6, {{"p1 p1 p1\n\np2 p2 p2", {}}, {"p2 p2\n\np3 p3 p3", {}}}},
        {tens, 20, 5, {{std::string(10, 'a'), {}}, {std::string(5, 'a') + "\n\n" + std::string(30, 'b'), {}}}},
        {tens, 20, 0, {{std::string(10, 'a'), {}}, {std::string(30, 'b'), {}}}},
        {"abcdefghij", 4, 2, {{"abcd", {}}, {"efgh", {}}, {"ij", {}}}},
        {"ab\xC3\xA9" "cd", 3, 0, {{"ab", {}}, {"\xC3\xA9" "c", {}}, {"d", {}}}},
        {"", 10, 0, {}},
        {" \n\t\n", 10, 0, {}},
        {"abcde", 5, 0, {{"abcde", {}}}},
        {"abcdef", 5, 0, {{"abcde", {}}, {"f", {}}}},
        {"#### deep\n#nospace", 1500, 0, {{"#### deep\n#nospace", {}}}},
        {"# \nx", 1500, 0, {{"# \nx", ""}}},
        {"\xC3\xA9\xC3\xA9", 0, 0, {{"\xC3\xA9", {}}, {"\xC3\xA9", {}}}},
    };
    for (const Case& example : cases) {
        EXPECT_EQ(chunk_text(example.text, example.size, example.overlap), example.chunks) << example.text;
    }
}

TEST(IndexText, ContentHashIsSipHashWithTheEndMarker) {
    // Exact values catch a change of algorithm. The two seven-byte texts below differ in their
    // last byte, which must still reach the hash.
    EXPECT_EQ(compute_content_hash("abc"), "ef09e0f4895a251d");
    EXPECT_EQ(compute_content_hash(""), "30406ea523c53def");
    EXPECT_EQ(compute_content_hash(std::string(100, 'x')).size(), 16u);
    EXPECT_NE(compute_content_hash("abcdefg"), compute_content_hash("abcdefh"));
}

TEST(Utf8Cuts, BoundariesNeverSplitACharacter) {
    const std::string text = "a\xE2\x82\xAC" "b";  // a € b
    // The euro sign fills bytes 1 to 3, so offset 2 lies inside it: floor goes back to 1 and ceil
    // on to 4. Clipping to 3 bytes drops the whole sign.
    EXPECT_EQ(floor_char_boundary(text, 2), 1u);
    EXPECT_EQ(floor_char_boundary(text, 4), 4u);
    EXPECT_EQ(floor_char_boundary(text, 99), text.size());
    EXPECT_EQ(ceil_char_boundary(text, 2), 4u);
    EXPECT_EQ(clip_to_bytes(text, 3), "a");
    EXPECT_EQ(clip_to_bytes(text, 4), "a\xE2\x82\xAC");
}

}  // namespace
}  // namespace pagora::index
