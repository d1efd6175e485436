/*
 * Checks how plain text with inline markers becomes HTML: what is escaped, which markers turn into
 * tags and where paragraphs divide. Most of the cases concern line breaks, which may be a wrap
 * inside a paragraph or the end of one. Longer texts are built in loops, so that they have enough
 * lines to show a pattern.
 */
#include <gtest/gtest.h>

#include "importer/html_markup.h"

namespace pagora::importer {
namespace {

TEST(HtmlMarkup, EscapeKeepsTheApostrophe) {
    EXPECT_EQ(escape_html("a & b < c > d \"e\" 'f' &amp;"), "a &amp; b &lt; c &gt; d &quot;e&quot; 'f' &amp;amp;");
}

// Repeats four lines in turn, of which only the fourth both ends a sentence and is followed by a
// capital: "It rained all day." is followed by a small letter, and the other two end no sentence.
// The marker goes on the sixth line, "and went on,", in the second round.
std::string lines(int count, const std::string& marker = "") {
    std::string text;
    const char* endings[] = {"It rained all day.", "and went on,", "She left", "Then it stopped!"};
    for (int index = 0; index < count; ++index) {
        std::string line = endings[index % 4];
        if (index == 5) line += marker;
        text += line + "\n";
    }
    return text;
}

TEST(HtmlMarkup, InlineMarkupToHtml) {
    // The last two rows differ only in an unpaired marker on the sixth line. Without it, twelve
    // lines give three paragraphs of four lines; with it, the whole text stays one paragraph.
    const std::pair<std::string, std::string> rows[] = {
        {" \n\t ", ""},
        {"Tom & {{b}}Jerry{{/b}}", "<p>Tom &amp; <strong>Jerry</strong></p>"},
        {"first line\nsecond line\n\nnext", "<p>first line second line</p><p>next</p>"},
        {"open {{i}}only", "<p>open <em>only</p>"},  // unpaired, as it stands
        {"an _italic phrase_ and snake_case_name", "<p>an <em>italic phrase</em> and snake_case_name</p>"},
        {"_not\n\nacross_", "<p>_not</p><p>across_</p>"},
        {"<script>\"x\"</script>", "<p>&lt;script&gt;&quot;x&quot;&lt;/script&gt;</p>"},
        {"\u00c9t\u00e9 _d\u00e9j\u00e0_ vu", "<p>\u00c9t\u00e9 <em>d\u00e9j\u00e0</em> vu</p>"},
        // Twelve hard-wrapped lines reflow where a sentence ends and the next line opens one.
        {lines(12),
         "<p>It rained all day. and went on, She left Then it stopped!</p>"
         "<p>It rained all day. and went on, She left Then it stopped!</p>"
         "<p>It rained all day. and went on, She left Then it stopped!</p>"},
        {lines(12, " {{i}}"),
         "<p>It rained all day. and went on, She left Then it stopped! It rained all day. and went on, <em> She left "
         "Then it stopped! It rained all day. and went on, She left Then it stopped!</p>"},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(inline_markup_to_html(text), expected) << text;
}

TEST(HtmlMarkup, ReflowNeedsAnOpeningCapitalOrQuote) {
    std::string text;
    for (int index = 0; index < 6; ++index) text += "He stopped.\n\u201cWho?\u201d she said.\n";
    // The last line opens with a capital outside ASCII, which has to start a paragraph just as the
    // H of "He" does.
    text += "\u00c9mile waved.\n";
    std::string html = inline_markup_to_html(text);
    EXPECT_TRUE(html.starts_with("<p>He stopped.</p><p>\u201cWho?\u201d she said.</p><p>He stopped.</p>")) << html;
    EXPECT_TRUE(html.ends_with("<p>\u00c9mile waved.</p>"));
}

TEST(HtmlMarkup, HardWrappedParagraphsJoinWhole) {
    std::string wrapped, indented;
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
        if (paragraph > 0) wrapped += "\n";
        for (int line = 0; line < 12; ++line) {
            // Each line is a whole sentence and the next opens with a capital, so sentence ends
            // alone would divide the text at every line.
            wrapped += line % 2 ? "Then it stopped.\n" : "It rained all day.\n";
            indented += std::string(line == 0 ? "    " : "") + (line % 2 ? "Then it stopped.\n" : "It rained all day.\n");
        }
    }
    std::string one;
    for (int line = 0; line < 12; ++line) one += std::string(one.empty() ? "" : " ") + (line % 2 ? "Then it stopped." : "It rained all day.");
    std::string three = "<p>" + one + "</p><p>" + one + "</p><p>" + one + "</p>";
    EXPECT_EQ(inline_markup_to_html(wrapped), three);   // blank lines divide, sentence ends do not
    EXPECT_EQ(inline_markup_to_html(indented), three);  // so do indented first lines
}

}  // namespace
}  // namespace pagora::importer
