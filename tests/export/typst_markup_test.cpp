/*
 * Checks generated Typst markup as text, without compiling it. The document test applies a change
 * to fresh base settings, generates the whole document and looks for parts that must or must not
 * occur in it. The helper, escaping and scene tests compare complete results, so there every
 * space, backslash and line feed counts. Expected strings carry two layers of escaping, C++ and
 * Typst: "\\#" in the source is \# in the markup.
 */
#include <functional>

#include <gtest/gtest.h>

#include "export/pdf_export_fixture.h"
#include "export/typst_markup.h"

namespace pagora::exporting {
namespace {

/// The export tests' page with wider line spacing, and no title page, author or folios.
ExportSettings base_settings() {
    ExportSettings s = settings_for("EB Garamond");
    s.lineSpacing = 1.5;
    s.includeTitlePage = false;
    s.authorName.clear();
    s.pageNumbers.clear();
    return s;
}

// Without scenes the chapter yields just its heading, which is enough for cases about page rules
// and fonts.
ExportBookContent one_chapter(std::vector<std::string> scenes, std::string name = "Start") {
    ExportChapter chapter{std::move(name), "regular", {}};
    // Blank scenes are passed on too. The drop-cap case relies on this: its first scene is "  ",
    // which must bring no scene break and must leave the drop cap to the scene after it.
    for (std::string& html : scenes) chapter.scenes.push_back({"", std::move(html), "none"});
    return {"Book", {chapter}};
}

struct MarkupCase {
    const char* name;
    std::function<void(ExportSettings&)> change;
    ExportBookContent content;
    // Parts are searched for one by one, so order is checked only within a part. Lines that must
    // follow each other belong in one string.
    std::vector<std::string> present;
    // Text that may occur nowhere in the markup. The CJK case lists the two-face font list with
    // its closing bracket, which proves that no list went without the CJK face.
    std::vector<std::string> absent;
};

TEST(TypstMarkup, DocumentFromSettingsAndContent) {
    // Expected in three places: in the plain document's head, after the front matter, where it
    // must replace the italic rule of the matter pages, and right before the first heading in the
    // final check.
    const std::string heading_rule =
        "#show heading.where(level: 1): it => align(center, text(font: (\"EB Garamond\", \"Noto Serif\"), size: 18pt, weight: \"bold\", it.body))\n";
    // The dedication and the untitled scene belong before the chapters and the epilogue after
    // them, though all stand in one front matter chapter. The preface is only white space and is
    // dropped with its title, and a second front matter chapter is ignored.
    ExportBookContent matter{"Book", {
        {"Front", "front_matter", {{"", "<p>For you</p>", "dedication"}, {"", "<p>The end</p>", "epilogue"},
                                   {"", "  \n ", "preface"}, {"", "<p>Plain</p>", "none"}}},
        {"One", "regular", {}},
        {"Second front", "front_matter", {{"", "<p>Never</p>", "foreword"}}},
    }};
    // The first case fixes the document's head in one string, from the page rule to the first
    // heading, because later Typst rules override earlier ones. Its absent parts show that breaks,
    // drop caps and numbering stay out until a setting asks for them. Mirroring keeps the margins
    // of 0.80in and 0.60in but names them inside and outside instead of left and right. Outside
    // page numbers go right on odd pages and left on even ones, and an unknown position gives no
    // numbers at all.
    std::vector<MarkupCase> cases{
        {"page rule, left and right", [](ExportSettings&) {}, one_chapter({}),
         {"#set page(width: 6.00in, height: 9.00in, margin: (top: 0.75in, bottom: 0.75in, left: 0.80in, right: 0.60in))\n"
          "#set text(font: (\"EB Garamond\", \"Noto Serif\"), size: 11.0pt)\n"
          "#set par(first-line-indent: (amount: 0.30in, all: true), leading: 0.98em, spacing: 0.98em, justify: true)\n"
          "#set block(spacing: 1.2em)\n#set text(hyphenate: false)\n#show heading: set text(hyphenate: false)\n"
          "#show heading: set par(justify: false)\n#show raw: set text(font: (\"EB Garamond\", \"Noto Serif\"))\n" +
              heading_rule + "= Start\n#v(1.5em)\n"},
         {"#pagebreak", "droplet", "numbering"}},
        {"mirrored margins", [](ExportSettings& s) { s.mirrorMargins = true; }, one_chapter({}),
         {"margin: (top: 0.75in, bottom: 0.75in, inside: 0.80in, outside: 0.60in))\n"}, {"left:"}},
        {"block style", [](ExportSettings& s) { s.paragraphStyle = "block"; }, one_chapter({}),
         {"#set par(leading: 0.98em, spacing: 1.46em, justify: true)\n"}, {"first-line-indent: (amount"}},
        {"paragraph spacing", [](ExportSettings& s) { s.paragraphSpacing = 0.5; }, one_chapter({}),
         {"spacing: 0.50em, justify"}, {}},
        {"font families are strings", [](ExportSettings& s) { s.fontFamily = "Odd \"x\\"; s.headingFontFamily = "Lora"; },
         one_chapter({}), {"#set text(font: (\"Odd \\\"x\\\\\", \"Noto Serif\"), size", "text(font: (\"Lora\", \"Noto Serif\"), size: 18pt"}, {}},
        {"top-outside numbers", [](ExportSettings& s) { s.pageNumbers = "top-outside"; }, one_chapter({}),
         {"#set page(header: context if not folio-hidden() {\n  let num = counter(page).get().first()\n  let body = [#num]\n"
          "  if calc.odd(num) { align(right, body) } else { align(left, body) }\n})\n"}, {}},
        {"bottom-outside numbers", [](ExportSettings& s) { s.pageNumbers = "bottom-outside"; }, one_chapter({}),
         {"#set page(footer: context if not folio-hidden() {\n"}, {"header"}},
        {"bottom-center numbers", [](ExportSettings& s) { s.pageNumbers = "bottom-center"; }, one_chapter({}),
         {"#set page(numbering: \"1\", number-align: center + bottom, footer: context if not folio-hidden() "
          "{ align(center, counter(page).display(\"1\")) })\n"}, {}},
        {"unknown numbers", [](ExportSettings& s) { s.pageNumbers = "top-center"; }, one_chapter({}), {},
         {"numbering", "header", "footer"}},
        {"hyphenation and drop caps", [](ExportSettings& s) { s.hyphenation = true; s.dropCaps = true; },
         one_chapter({"  ", "<p>It was <em>late</em>.</p><p>Next</p>", "<p>Two</p>"}),
         {"#set text(hyphenate: true)\n#show heading: set text(hyphenate: false)\n",
          "\n#import \"droplet/lib.typ\": dropcap\n",
          "#v(1.5em)\n#dropcap(height: 3, justify: true, gap: 4pt, weight: \"bold\")[It was #emph[late]\\.]\n\nNext\n\n"
          "\n#v(1.5em)\n#align(center)[\\* \\* \\*]\n#v(1.5em)\n\n#par(first-line-indent: 0pt)[\nTwo\n]\n\n"},
         {}},
        {"title page and contents", [](ExportSettings& s) {
             // The author and the chapter name hold characters that Typst would read as code, a
             // closing bracket or a comment, so they must come out escaped: "]//x #y" becomes
             // \]\/\/x \#y. The dot in "A." needs no backslash, as no number stands before it.
             s.includeTitlePage = true; s.authorName = "A. #Writer"; s.includeToc = true; s.titlePageAlignment = "left";
             // Starting on a right page turns the break before the chapter into one that runs to
             // the next odd page; the break between title page and contents stays an ordinary one.
             s.chapterStartOn = "right-page"; },
         one_chapter({}, "]//x #y"),
         {"#{\nset par(first-line-indent: 0pt)\n[\n#v(3in)\n#align(left, text(font: (\"EB Garamond\", \"Noto Serif\"), size: 24pt, "
          "weight: \"bold\")[Book])\n#v(0.5em)\n#align(left, text(size: 14pt)[A. \\#Writer])\n]\n}\n"
          "#pagebreak()\n#outline(title: \"Contents\", indent: 1em)\n#pagebreak(to: \"odd\")\n",
          "= \\]\\/\\/x \\#y\n"}, {}},
        {"word labels, wide breaks, left chapters", [](ExportSettings& s) {
             // The label is a line of its own above the heading, so the heading itself remains
             // "Start". Its capitals come from upper() at typesetting, and the markup still reads
             // "Chapter One". Wide breaks put 2em instead of 1.5em on both sides of the asterisks.
             s.chapterNumberFormat = "word"; s.sceneBreakSpacing = "wide"; s.chapterAlignment = "left"; },
         one_chapter({"<p>A</p>", "<p>B</p>"}),
         {"#align(left, text(font: (\"EB Garamond\", \"Noto Serif\"), size: 12pt, tracking: 0.1em, upper(\"Chapter One\")))\n#v(0.3em)\n= Start\n",
          "\n#v(2em)\n#align(center)[\\* \\* \\*]\n#v(2em)\n\n"}, {}},
        {"title and author in the document's information", [](ExportSettings& s) { s.authorName = "A. \"Q\""; },
         one_chapter({}, "x"), {"#set document(title: \"Book\", author: \"A. \\\"Q\\\"\")\n#set page("}, {}},
        {"no author, no author entry", [](ExportSettings&) {}, one_chapter({}), {"#set document(title: \"Book\")\n"}, {"author:"}},
        {"no folio on the title page, the contents and a blank verso", [](ExportSettings& s) {
             // Labelled metadata prints nothing but marks a place. One pair encloses the title
             // page and the contents, the other the break to an odd page, which may leave an empty
             // page behind; folio-hidden() starts from the current page number to decide whether a
             // folio shows.
             s.includeTitlePage = true; s.includeToc = true; s.chapterStartOn = "right-page"; s.pageNumbers = "bottom-center"; },
         one_chapter({}),
         {"#let folio-hidden() = {\n  let p = here().page()\n",
          "#metadata(none) <folio-quiet-start>\n#{\nset par(first-line-indent: 0pt)\n",
          "#outline(title: \"Contents\", indent: 1em)\n#metadata(none) <folio-quiet-end>\n"
          "#metadata(none) <folio-blank-start>\n#pagebreak(to: \"odd\")\n#metadata(none) <folio-blank-end>\n"},
         {}},
        {"without folios no folio rules", [](ExportSettings& s) {
             // The same pages as in the case before, but with numbers off, so neither the marks
             // nor the function may appear.
             s.includeTitlePage = true; s.includeToc = true; s.chapterStartOn = "right-page"; s.pageNumbers = "none"; },
         one_chapter({}), {"#outline(title: \"Contents\", indent: 1em)\n#pagebreak(to: \"odd\")\n"}, {"folio", "metadata"}},
        {"CJK text brings the CJK face into every font list", [](ExportSettings& s) { s.includeTitlePage = true; },
         one_chapter({"<p>\u65e5\u672c</p>"}, "\u6d77"),
         {"#set text(font: (\"EB Garamond\", \"Noto Serif\", \"Noto Serif CJK JP\"), size: 11.0pt)\n",
          "#align(center, text(font: (\"EB Garamond\", \"Noto Serif\", \"Noto Serif CJK JP\"), size: 24pt",
          "it => align(center, text(font: (\"EB Garamond\", \"Noto Serif\", \"Noto Serif CJK JP\"), size: 18pt"},
         {"font: (\"EB Garamond\", \"Noto Serif\"),"}},
        {"the broad face chosen is not repeated", [](ExportSettings& s) { s.fontFamily = "Noto Serif"; },
         one_chapter({"<p>\u65e5</p>"}), {"#set text(font: (\"Noto Serif\", \"Noto Serif CJK JP\"), size"}, {}},
        {"matter pages around the chapters", [](ExportSettings&) {}, matter,
         {"#show heading.where(level: 1): it => align(center, text(font: (\"EB Garamond\", \"Noto Serif\"), size: 16pt, style: \"italic\", "
          "it.body))\n= Dedication\n#v(1em)\n#par(first-line-indent: 0pt)[\nFor you\n]\n\n#pagebreak()\n"
          "#par(first-line-indent: 0pt)[\nPlain\n]\n\n#pagebreak()\n" + heading_rule + "= One\n#v(1.5em)\n#pagebreak()\n",
          "= Epilogue\n#v(1em)\n#par(first-line-indent: 0pt)[\nThe end\n]\n\n"},
         {"Preface", "Never", "Second front"}},
    };
    for (MarkupCase& c : cases) {
        // Fresh settings for each case, so no change carries over to the next.
        ExportSettings settings = base_settings();
        c.change(settings);
        std::string markup = generate_typst_markup(c.content, settings);
        for (const std::string& part : c.present) {
            EXPECT_NE(markup.find(part), std::string::npos) << c.name << ": missing\n" << part << "\nin\n" << markup;
        }
        for (const std::string& part : c.absent) {
            EXPECT_EQ(markup.find(part), std::string::npos) << c.name << ": has " << part << "\nin\n" << markup;
        }
    }
    // The first item starts the document without a break when neither title page nor contents comes first.
    EXPECT_TRUE(generate_typst_markup(one_chapter({}), base_settings()).ends_with(heading_rule + "= Start\n#v(1.5em)\n"));
}

TEST(TypstMarkup, NumbersAndMatterTitles) {
    // Words go up to 99, with a hyphen between tens and units; from there 100 falls back to
    // digits.
    std::vector<std::pair<unsigned, std::string>> words{
        {1, "One"}, {20, "Twenty"}, {21, "Twenty-one"}, {45, "Forty-five"}, {90, "Ninety"}, {99, "Ninety-nine"}, {100, "100"}};
    for (const auto& [n, text] : words) EXPECT_EQ(number_to_words(n), text) << n;
    // Covers the subtractive pairs, as in 1994 = M + CM + XC + IV. There is no sign above M, so
    // 4000 repeats it four times.
    std::vector<std::pair<unsigned, std::string>> roman{
        {4, "IV"}, {9, "IX"}, {14, "XIV"}, {40, "XL"}, {1994, "MCMXCIV"}, {4000, "MMMM"}};
    for (const auto& [n, text] : roman) EXPECT_EQ(to_roman_numeral(n), text) << n;
    EXPECT_EQ(matter_title("author_note"), "Author's Note");
    EXPECT_EQ(matter_title("about_author"), "About the Author");
    // An unknown kind is its own title, with spaces for underscores. "none" and an empty kind have
    // no title, which is why the untitled matter page above prints without a heading.
    EXPECT_EQ(matter_title("made_up_kind"), "made up kind");
    EXPECT_EQ(matter_title("none"), std::nullopt);
    EXPECT_EQ(matter_title(""), std::nullopt);
    EXPECT_TRUE(is_back_matter_kind("acknowledgements"));
    EXPECT_FALSE(is_back_matter_kind("foreword"));
    ExportSettings roman_settings = base_settings();
    roman_settings.chapterNumberFormat = "roman";
    // Front matter takes no number and an empty chapter type counts as an ordinary chapter, so
    // "d", fifth in the list, is Chapter IV.
    ExportBookContent four{"B", {{"F", "front_matter", {{"", "<p>x</p>", "preface"}}}, {"a", "", {}}, {"b", "", {}},
                                 {"c", "", {}}, {"d", "", {}}}};
    EXPECT_NE(generate_typst_markup(four, roman_settings).find("upper(\"Chapter IV\")"), std::string::npos);
}

TEST(TypstMarkup, EscapingKeepsBookTextAsWritten) {
    // Some characters are escaped wherever they stand, but =, -, + and a number's dot only at the
    // start of a line, where Typst would make a heading or list of them. The last case has all
    // four inside a line and stays as it is.
    std::vector<std::pair<std::string, std::string>> cases{
        {"C:\\dir #1 *bold*", "C:\\\\dir \\#1 \\*bold\\*"},
        {"a // b /* c */", "a \\/\\/ b \\/\\* c \\*\\/"},
        {"[x] <label> @ref $m$ `r` ~ _e_", "\\[x\\] \\<label\\> \\@ref \\$m\\$ \\`r\\` \\~ \\_e\\_"},
        {"= Not a heading", "\\= Not a heading"},
        {"- no list\n+ no enum\n12. no number", "\\- no list\n\\+ no enum\n12\\. no number"},
        {"a = b - c + 1. d", "a = b - c + 1. d"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(escape_typst(text), escaped) << text;
}

TEST(TypstMarkup, SceneHtml) {
    struct Case {
        // References are decoded before escaping, so &lt; becomes < and then \<. Inside a code
        // block the text goes into a Typst string instead, where just quotes, backslashes and line
        // feeds are escaped, tags are dropped and the final line feed goes.
        const char* html;
        // When set, an opening paragraph goes into #dropcap instead of the #par without indent.
        // Later paragraphs stand bare either way, and so take the document's own indent.
        bool drop_cap;
        // The complete result. Its closing line feeds matter, as Typst separates paragraphs by an
        // empty line. A quotation ends in three of them before its bracket: two from the paragraph
        // inside and one of its own.
        const char* typst;
    };
    // Overlapping tags show how brackets are kept balanced. In <em>a<strong>b</em>c</strong></em>d
    // the first </em> has to close strong as well, strong is opened again for c, and the second
    // </em> finds nothing open and is dropped, which gives #emph[a#strong[b]]#strong[c]d. A
    // paragraph inside a list uses up the first place, so the one after the list stands bare,
    // whereas a code block does not and the paragraph after it still loses its indent.
    std::vector<Case> cases{
        {"<P>Hello<BR/>world</P>", false, "#par(first-line-indent: 0pt)[\nHello \\\nworld\n]\n\n"},
        {"<p>A</p><p>B &amp; C&nbsp;D</p>", false, "#par(first-line-indent: 0pt)[\nA\n]\n\nB & C\u00a0D\n\n"},
        {"<p>  It was <em>late</em>.</p><p>Next</p>", true,
         "#dropcap(height: 3, justify: true, gap: 4pt, weight: \"bold\")[It was #emph[late]\\.]\n\nNext\n\n"},
        {"<p><span data-ai-authored=\"true\">Text</span></p>", false, "#par(first-line-indent: 0pt)[\nText\n]\n\n"},
        {"<ul><li>One</li></ul>", false, "- One\n"},
        {"<p><b>B</b> <strong>S</strong> <i>I</i></p>", false, "#par(first-line-indent: 0pt)[\n#strong[B] #strong[S] #emph[I]\n]\n\n"},
        {"<blockquote><p>Q</p></blockquote>", false, "#quote(block: true)[\n#par(first-line-indent: 0pt)[\nQ\n]\n\n\n]\n\n"},
        {"   ", false, ""},
        // Character references decode, then print as written.
        {"<p>&lt;tag&gt; &#8217; &#x2019; &hellip; &bogus; &</p>", false,
         "#par(first-line-indent: 0pt)[\n\\<tag\\> \u2019 \u2019 \u2026 &bogus &\n]\n\n"},
        {"<p>&eacute;&euro;&Omega;&frac12; &sup2;&times;&rarr;&NotEqual;</p>", false,
         "#par(first-line-indent: 0pt)[\n\u00e9\u20ac\u03a9\u00bd \u00b2\u00d7\u2192\u2260\n]\n\n"},
        {"<p>a // b</p><p>= Not a heading</p><p>1. x</p>", false,
         "#par(first-line-indent: 0pt)[\na \\/\\/ b\n]\n\n\\= Not a heading\n\n1\\. x\n\n"},
        {"<p>#$*@\\_`~</p>", false, "#par(first-line-indent: 0pt)[\n\\#\\$\\*\\@\\\\\\_\\`\\~\n]\n\n"},
        // Unbalanced paragraphs stay balanced and lose nothing.
        {"<p>Never closed", false, "#par(first-line-indent: 0pt)[\nNever closed\n]\n\n"},
        {"<p>Never closed", true, "#dropcap(height: 3, justify: true, gap: 4pt, weight: \"bold\")[Never closed]\n\n"},
        {"</p>Stray<p>A</p>", false, "Stray#par(first-line-indent: 0pt)[\nA\n]\n\n"},
        {"<p>One<p>Two</p>", false, "#par(first-line-indent: 0pt)[\nOne\n]\n\nTwo\n\n"},
        // Emphasis is a function call, valid inside words; what follows its bracket cannot continue the call.
        {"<p>x</p><p>un<em>likely</em> <em>Titanic</em>s Haus<i>t\u00fcr</i> 18<b>13</b>.</p>", false,
         "#par(first-line-indent: 0pt)[\nx\n]\n\nun#emph[likely] #emph[Titanic]s Haus#emph[t\u00fcr] 18#strong[13]\\.\n\n"},
        {"<p>x</p><p><em>a</em>(b) <em>c</em>.d <em>e</em>[f] <em></em></p>", false,
         "#par(first-line-indent: 0pt)[\nx\n]\n\n#emph[a]\\(b) #emph[c]\\.d #emph[e]\\[f\\] #emph[]\n\n"},
        {"<p>x</p><p><em>- a</em> <strong>= b</strong> <em>1. c</em></p>", false,
         "#par(first-line-indent: 0pt)[\nx\n]\n\n#emph[\\- a] #strong[\\= b] #emph[1\\. c]\n\n"},
        // Overlapping and stray tags still give balanced brackets; a paragraph's end closes what it opened.
        {"<p>x</p><p><em>a<strong>b</em>c</strong></em>d</p><p><u>u</p><p><s>s</s></p>", false,
         "#par(first-line-indent: 0pt)[\nx\n]\n\n#emph[a#strong[b]]#strong[c]d\n\n#underline[u]\n\n#strike[s]\n\n"},
        // A line break at a paragraph's end, also the drop-cap paragraph's, keeps its line feed.
        {"<p>My dear Lizzy,<br></p><p>Next</p>", true,
         "#dropcap(height: 3, justify: true, gap: 4pt, weight: \"bold\")[My dear Lizzy, \\\n]\n\nNext\n\n"},
        {"<p><em>Dear<br></em></p>", false, "#par(first-line-indent: 0pt)[\n#emph[Dear \\\n]\n]\n\n"},
        // The drop-cap paragraph sets its own quotation marks, so none turns round beside the initial.
        {"<p>\"Me,\" cried she. \"Don't 'go'.\" \u201cStay.\u201d</p>", true,
         "#dropcap(height: 3, justify: true, gap: 4pt, weight: \"bold\")[\u201cMe,\u201d cried she. "
         "\u201cDon\u2019t \u2018go\u2019.\u201d \u201cStay.\u201d]\n\n"},
        {"<p>\"<em>Run</em>,\" he said.</p>", true,
         "#dropcap(height: 3, justify: true, gap: 4pt, weight: \"bold\")[\u201c#emph[Run],\u201d he said.]\n\n"},
        // Only the scene's own first paragraph takes the initial, not one in a list or a quotation.
        {"<ul><li><p>One</p></li></ul><p>Two</p>", true, "- #par(first-line-indent: 0pt)[\nOne\n]\n\n\nTwo\n\n"},
        // Headings inside a scene are display lines of their own; code blocks keep their lines and spaces.
        {"<p>x</p><h2>A <em>Sub</em>heading</h2><p>After.</p>", false,
         "#par(first-line-indent: 0pt)[\nx\n]\n\n#block(above: 1.4em, below: 1em, sticky: true)[#set par(first-line-indent: "
         "0pt, justify: false)\n#text(weight: \"bold\", size: 1.15em, hyphenate: false)[A #emph[Sub]heading]]\n\nAfter.\n\n"},
        {"<p>x</p><p>Above</p><hr><p>Below</p>", false,
         "#par(first-line-indent: 0pt)[\nx\n]\n\nAbove\n\n#align(center, line(length: 30%, stroke: 0.5pt))\n\nBelow\n\n"},
        {"<pre><code>a &lt; b\n  \"c\" \\ <em>d</em>\n</code></pre><p>e</p>", false,
         "#block(inset: (left: 1em))[#raw(block: true, \"a < b\\n  \\\"c\\\" \\\\ d\")]\n\n"
         "#par(first-line-indent: 0pt)[\ne\n]\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(scene_html_to_typst(c.html, c.drop_cap), c.typst) << c.html;
}

}  // namespace
}  // namespace pagora::exporting
