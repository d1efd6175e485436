/*
 * Checks how manuscripts in plain text, Markdown, RTF, DOCX and PDF become one marked-up text,
 * with {{b}} and {{i}} around emphasis and # before headings. Some tests write a file and go
 * through extract_document_text, which picks a reader by extension and returns either a text or a
 * failure message; others call a single stage directly, such as rtf_text or pdf_page_text. The PDF
 * stages are fed made-up spans, so that positions, sizes and page breaks can be set exactly. The
 * last tests cover size limits and the joining of printed lines into paragraphs.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <fmt/format.h>

#include "importer/document_text.h"
#include "importer/import_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace pagora::importer {
namespace {

using testing::ScratchDataDir;

struct FileCase {
    std::string name;
    std::string bytes;  ///< written unless the case names a missing file
    std::string expected_text;
    // Either the whole message or, as a shorthand, the file's name up to its first dot, which
    // expect_reads takes to mean the refusal of an unknown encoding. The "bad.txt" row spells that
    // message out once in full.
    std::string expected_failure;
    bool missing = false;
};

void expect_reads(const ScratchDataDir& dir, const FileCase& row) {
    std::filesystem::path path = dir.path() / row.name;
    if (!row.missing) testing::write_file(path, row.bytes);
    DocumentText result = extract_document_text(path.string());
    // A file that is neither UTF-8 nor UTF-16 is refused with the text for the author, naming the file.
    if (row.expected_failure == row.name.substr(0, row.name.find('.'))) {
        EXPECT_TRUE(result.told_as_is && result.failure.starts_with("\u201c" + row.name + "\u201d is not saved as UTF-8"))
            << result.failure;
        // The shorthand is not the real message, so the exact comparisons below must not run for
        // such a row.
        return;
    }
    EXPECT_EQ(result.failure, row.expected_failure) << row.name;
    EXPECT_EQ(result.text, row.expected_text) << row.name;
}

TEST(DocumentText, ChoosesTheReaderByLowerCasedExtension) {
    ScratchDataDir dir;
    // The UTF-16 rows pass a length because their text contains zero bytes, at which a plain
    // literal would end. In little.txt the units D83D and DE00 form one pair, U+1F600. odd.txt
    // ends in half a unit and lone.txt holds the second half of a pair without the first, so both
    // are refused. big.md decodes to "*x*" and comes out as emphasis, which shows that decoding
    // happens before Markdown is read.
    const FileCase rows[] = {
        {"story.TXT", "  Hello\n\n\n\nWorld \n", "Hello\n\n\n\nWorld", ""},
        {"notes.md", "# Title\r\n\r\nBody", "# Title\r\n\r\nBody", ""},
        {"bom.txt", "\xEF\xBB\xBF" "Chapter 1\nText", "Chapter 1\nText", ""},
        {"story.markdown", "x", "", "Unsupported file type: .markdown"},
        {"story.doc", "x", "", "Unsupported file type: .doc"},
        {"Novel", "x", "", "Unsupported file type: ."},
        {"bad.txt", "caf\xE9", "",
         "\u201c" "bad.txt\u201d is not saved as UTF-8 text (it may be Windows-1252 or another older encoding). Open it "
         "in a text editor, save it again with the encoding UTF-8 (in Notepad: File \u203a Save As, Encoding: UTF-8), "
         "and import the saved file."},
        {"little.txt", std::string("\xFF\xFE" "C\0a\0f\0\xE9\0\n\0=\xD8\0\xDE", 16), "Caf\u00e9\n\U0001F600", ""},
        {"big.md", std::string("\xFE\xFF\0*\0x\0*", 8), "{{i}}x{{/i}}", ""},
        {"odd.txt", std::string("\xFF\xFE" "C\0a", 5), "", "odd"},
        {"lone.txt", std::string("\xFF\xFE\0\xDC", 4), "", "lone"},
        {"gone.txt", "", "", "Failed to read file: No such file or directory (os error 2)", true},
        {"gone.rtf", "", "", "Failed to read RTF file: No such file or directory (os error 2)", true},
        {"gone.docx", "", "", "Failed to open DOCX file: No such file or directory (os error 2)", true},
        {"Novel.RTF", "{\\rtf1 Hello\\par World}", "Hello\n\nWorld", ""},
    };
    for (const FileCase& row : rows) expect_reads(dir, row);
}

TEST(DocumentText, ProjectGutenbergFrameIsCut) {
    // The cut normally runs to the end of the marker's line. In the third row no line follows, so
    // just the matched words go and "ebook" is left over. Matching ignores case and puts up with a
    // missing space and with "TH" for "THE". Without a start marker the text is kept from its
    // beginning.
    const std::pair<std::string, std::string> rows[] = {
        {"Header\n*** START OF THE PROJECT GUTENBERG EBOOK EMMA ***\n\nBody text.\n\n"
         "*** END OF THE PROJECT GUTENBERG EBOOK EMMA ***\nLicence",
         "Body text."},
        {"x\n***START OF TH PROJECT GUTENBERG EBOOK\nBody", "Body"},
        {"x\n*** start of the project gutenberg ebook", "ebook"},                // no line after the marker
        {"Intro\n*** START OF THIS PROJECT GUTENBERG EBOOK X\nBody\n*** END OF THIS PROJECT GUTENBERG EBOOK X\nLicence",
         "Body"},  // the older framing
        {"Body\n\n*** END OF THE PROJECT GUTENBERG EBOOK\nLicence", "Body"},    // only the end marker
        {"Header\n*** START OF THE PROJECT GUTENBERG EBOOK\n Body\nmore ", "Body\nmore"},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(gutenberg_body(text), expected) << text;
}

// Groups that hold no prose, such as the font table, pictures and anything opened with \*, are
// dropped with all that is nested in them. Damaged input still yields text: an escape with bad
// digits disappears together with its two characters, so "x\'zzy" gives "xy", and a raw byte that
// is not valid text becomes U+FFFD. Four \par in a row give a single paragraph break.
TEST(DocumentText, RtfStateMachine) {
    const std::pair<std::string, std::string> rows[] = {
        {"{\\rtf1 Hello\\par World}", "Hello\n\nWorld"},
        {"{\\rtf1 caf\\'e9 \\'93q\\'94 a\\'a0b}", "caf\u00e9 \u201cq\u201d a b"},
        {"{\\rtf1 a\\u8212?b}", "a\u2014b"},
        {"{\\rtf1 a\\u8212\\'97b}", "a\u2014b"},                     // the fallback escape is skipped whole
        {"{\\rtf1\\uc0 a\\u8212?b}", "a\u2014?b"},
        {"{\\rtf1\\uc2 a\\u8212??b}", "a\u2014b"},
        {"{\\rtf1 a\\u-3988?b}", "a\uf06cb"},                         // negative values count from 65536
        {"{\\rtf1 x\\u8232?y\\u160?z}", "x\ny z"},
        {"{\\rtf1 \\'81\\'9d\\'80}", "\u0081\u009d\u20ac"},
        {"{\\rtf1{\\fonttbl{\\f0 Times;}{\\f1{\\*\\panose 02}Arial;}}{\\colortbl;\\red0;}"
         "{\\stylesheet{\\s0 Normal;}}{\\*\\generator Writer}{\\pict 0102}Text}",
         "Text"},
        {"{\\rtf1{\\info{\\*\\x{\\y deep}}{\\author Me}}After}", "After"},
        {"{\\rtf1 a\\{b\\}c\\\\d\\~e\\-f}", "a{b}c\\d~ef"},
        {"{\\rtf1 one\\line two\\tab three\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet}",
         "one\ntwo\tthree\u2014\u2013\u2018\u2019\u201c\u201d\u2022"},
        {"{\\rtf1 a\\par\\par\\par\\par b\r\n}", "a\n\nb"},
        {"{\\rtf1 x\\'4", "x4"},                                       // too short: the "\'" is dropped
        {"{\\rtf1 x\\'zzy}", "xy"},
        {"{\\rtf1 end\\", "end"},
        {"{\\rtf1 bad \xff byte}", "bad \ufffd byte"},
    };
    for (const auto& [source, expected] : rows) EXPECT_EQ(rtf_text(source), expected) << source;
}

TEST(DocumentText, DocxParagraphsHeadingsAndDeletions) {
    ScratchDataDir dir;
    // Title and Heading2 turn into one and two # signs; Heading4 and Subtitle stay plain. Deleted
    // and moved-away text goes, inserted text stays. &nbsp; is not an entity XML defines by
    // itself, so the text element holding it is dropped whole while its neighbour "kept" survives.
    // AlternateContent carries the same box twice, as choice and as fallback, and it must come out
    // once.
    const std::pair<std::string, std::string> rows[] = {
        {"<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t>Chapter One</w:t></w:r></w:p>"
         "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Bold</w:t></w:r><w:r><w:t xml:space=\"preserve\"> text</w:t></w:r></w:p>",
         "## Chapter One\n\n{{b}}Bold{{/b}} text"},
        {"<w:p><w:pPr><w:pStyle w:val=\"Title\"/></w:pPr><w:r><w:t>T</w:t></w:r></w:p>"
         "<w:p><w:pPr><w:pStyle w:val=\"heading 3\"/></w:pPr><w:r><w:t>H3</w:t></w:r></w:p>"
         "<w:p><w:pPr><w:pStyle w:val=\"Heading4\"/></w:pPr><w:r><w:t>H4</w:t></w:r></w:p>"
         "<w:p><w:pPr><w:pStyle w:val=\"Subtitle\"/></w:pPr><w:r><w:t>Sub</w:t></w:r></w:p>",
         "# T\n\n### H3\n\nH4\n\nSub"},
        {"<w:p><w:r><w:t>Kept </w:t></w:r><w:del><w:r><w:delText>gone</w:delText><w:t>gone too</w:t></w:r></w:del>"
         "<w:moveFrom><w:r><w:t>moved</w:t></w:r></w:moveFrom><w:ins><w:r><w:t>added</w:t></w:r></w:ins></w:p>",
         "Kept added"},
        {"<w:p><w:r><w:t>line one</w:t><w:br/><w:t>line two</w:t><w:tab/><w:t>tabbed</w:t></w:r></w:p>",
         "line one\nline two\ttabbed"},
        {"<w:p><w:r><w:t>Tom &amp; Jerry &#x2014; &#8212;</w:t></w:r></w:p>"
         "<w:p><w:r><w:t>dropped &nbsp; text</w:t><w:t>kept</w:t></w:r></w:p>",
         "Tom & Jerry \u2014 \u2014\n\nkept"},
        {"<w:p/><w:p></w:p><w:p><w:r><w:t>after empties</w:t></w:r></w:p><w:p></w:p><w:p></w:p>", "after empties"},
        // A text box: the inner paragraph once, the outer text around it.
        {"<w:p><w:r><w:t>Before</w:t></w:r><w:r><w:txbxContent><w:p><w:r><w:t>Inner</w:t></w:r></w:p>"
         "</w:txbxContent></w:r><w:r><w:t>After</w:t></w:r></w:p>",
         "Before\n\nInner\n\nAfter"},
        {"<w:p><w:r><mc:AlternateContent><mc:Choice><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p>"
         "</w:txbxContent></mc:Choice><mc:Fallback><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p>"
         "</w:txbxContent></mc:Fallback></mc:AlternateContent></w:r></w:p>",
         "Boxed"},
    };
    for (const auto& [body, expected] : rows) {
        // The upper-case extension also sends each row through the lower-casing, and the one file
        // is overwritten row by row.
        std::filesystem::path path = dir.path() / "book.DOCX";
        testing::write_docx(path, body);
        DocumentText result = extract_document_text(path.string());
        EXPECT_EQ(result.failure, "") << body;
        EXPECT_EQ(result.text, expected) << body;
    }
}

// Three different stages fail here: an archive that opens but lacks the document part, a file that
// is no archive, and a document part whose tags do not match. For the last two just the beginning
// of the message is fixed.
TEST(DocumentText, DocxFailures) {
    ScratchDataDir dir;
    std::filesystem::path no_document = dir.path() / "a.docx", not_zip = dir.path() / "b.docx",
                          broken_xml = dir.path() / "c.docx";
    testing::write_zip(no_document, {{"word/styles.xml", "<x/>"}});
    testing::write_file(not_zip, "plain text, no archive");
    testing::write_zip(broken_xml, {{"word/document.xml", "<w:document><w:body></w:document>"}});
    EXPECT_EQ(extract_document_text(no_document.string()).failure, "Invalid DOCX file (missing word/document.xml)");
    EXPECT_TRUE(extract_document_text(not_zip.string()).failure.starts_with("Failed to read DOCX archive: "));
    EXPECT_TRUE(extract_document_text(broken_xml.string()).failure.starts_with("Failed to parse DOCX content: "));
}

// Makes a span from its left edge, height on the page and width. In these tests y grows downwards,
// so a larger y is a lower line.
PdfSpan span(std::string text, double x, double y, double width, double size = 12, std::string font = "Serif",
             int weight = 400) {
    PdfSpan out;
    out.text = std::move(text);
    out.font_name = std::move(font);
    out.font_size = size;
    out.font_weight = weight;
    out.x = x;
    out.y = y;
    out.width = width;
    return out;
}

// Gaps are judged against the font size. At size 12 a gap under 1.2 joins words: "close" ends at
// 20 and "by" starts at 20.5, giving "closeby", while "One" and "two" are 3 apart and get a space.
// A height differing by 1 is still the same line, 14 further down is the next line, and 26 a new
// paragraph. Weight 599 is not bold even though the font is called SemiBold; a font named Oblique
// counts as italic.
TEST(DocumentText, PdfPageLayoutFromSpans) {
    PdfSpan artifact = span("Header", 0, 0, 30);
    artifact.artifact = true;
    PdfSpan flagged = span("flagged", 0, 114, 30);
    flagged.italic = true;
    struct Row {
        std::vector<PdfSpan> spans;
        std::string expected;
    } rows[] = {
        // Words on one line, spaced by their gaps; the next line close below, a paragraph further down.
        {{span("One", 0, 100, 20), span("two", 23, 101, 20), span("three", 0, 114, 30), span("Next", 0, 140, 20)},
         "One two\nthree\n\nNext"},
        {{span("Bold", 0, 100, 20, 12, "ABCDEF+Serif-BoldItalic", 700), span("x", 22, 100, 5)},
         "{{b}}{{i}}Bold{{/i}}{{/b}} x"},
        {{span("Light", 0, 100, 20, 12, "Serif-SemiBold", 599), span("Oblique", 22, 100, 20, 12, "Sans-Oblique"),
          flagged},
         "Light {{i}}Oblique{{/i}}\n{{i}}flagged{{/i}}"},
        {{span("12", 300, 20, 10), span("Text", 0, 100, 20), span("3", 300, 700, 10)}, "Text"},  // page numbers
        {{span("Text", 0, 100, 20), span("501", 300, 700, 10)}, "Text\n\n501"},   // beyond the page count
        {{span("12", 300, 60, 10, 12, "Serif-Bold", 700), span("Text", 0, 100, 20), span("Two", 0, 114, 20)},
         "{{b}}12{{/b}}\n\nText\nTwo"},  // a chapter's number in bold
        {{span("7", 300, 60, 10, 20), span("Text", 0, 100, 20), span("Two", 0, 114, 20)}, "7\n\nText\nTwo"},  // larger
        {{artifact, span("  ", 0, 50, 5), span("Only", 0, 100, 20)}, "Only"},
        {{span("close", 0, 100, 20), span("by", 20.5, 100, 10)}, "closeby"},     // gap under 0.1 × size
        {{artifact}, ""},
    };
    // 200 is the page count. A lone "12" at the edge of a page is dropped as a page number, but
    // 501 cannot be one and stays. A number in bold or in larger type also stays, since it may
    // head a chapter.
    for (const Row& row : rows) EXPECT_EQ(pdf_page_text(row.spans, 200), row.expected) << row.expected;
    // "ExtraBold" contains "Bold", so the longer name has to win to give 800.
    EXPECT_EQ(font_weight_from_name("Inter-ExtraBold"), 800);
    EXPECT_EQ(font_weight_from_name("Inter-Black"), 900);
    EXPECT_EQ(font_weight_from_name("Inter-Regular"), 400);
}

TEST(DocumentText, PdfPageNumberCleanUp) {
    // A number alone on its line goes unless both neighbouring lines hold text, and its blank
    // neighbours stay, hence three line breaks in the first row. A number at the end of a line
    // goes when a sentence ended before it, with or without a closing quotation mark: "It ended.
    // 7" loses the 7, "Chapter 7" does not. Line ends come out as a bare newline.
    const std::pair<std::string, std::string> rows[] = {
        {"Para one.\n\n12\n\nPara two.", "Para one.\n\n\nPara two."},
        {"It ended. 7\nChapter 7\nHe said \u201cno.\u201d 9", "It ended.\nChapter 7\nHe said \u201cno.\u201d"},
        {"between\n12\ntext", "between\n12\ntext"},                 // both neighbours hold text
        {"12\ntext", "text"},
        {"Year 201\n  indented  ", "Year 201\n  indented  "},      // 201 is beyond the page count
        {"crlf line\r\n3\r\nnext", "crlf line\n3\nnext"},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(clean_page_numbers(text, 200), expected) << text;
}

TEST(DocumentText, PdfFiles) {
    ScratchDataDir dir;
    auto write_pdf = [&](const std::string& name, const std::vector<std::string>& pages) {
        std::filesystem::path path = dir.path() / name;
        testing::write_file(path, testing::make_pdf(pages));
        return path.string();
    };
    // PDF heights count from the bottom of the page, so 700 is near the top and 40 is the foot,
    // where the page numbers stand. The drop from 700 to 660 makes a paragraph, the one from 700
    // to 686 just a new line. On the second page the "2" after "It went on." is removed as a page
    // number, while "Chapter 2" keeps its own.
    std::string styled = write_pdf(
        "styled.pdf", {testing::pdf_text("F1", 12, 72, 700, "Plain words here.") +
                           testing::pdf_text("F2", 12, 72, 660, "Loud") + testing::pdf_text("F1", 12, 300, 40, "1"),
                       testing::pdf_text("F1", 12, 72, 700, "It went on. 2") +
                           testing::pdf_text("F1", 12, 72, 686, "Chapter 2") + testing::pdf_text("F1", 12, 300, 40, "2")});
    DocumentText read = extract_document_text(styled);
    EXPECT_EQ(read.failure, "");
    EXPECT_EQ(read.text, "Plain words here.\n\n{{b}}{{i}}Loud{{/i}}{{/b}}\n\nIt went on.\nChapter 2");

    // Characters of two, three and four UTF-8 bytes; a U+0000 ends a word, a U+FEFF stays.
    std::string mapped = write_pdf("mapped.pdf", {testing::pdf_text("F3", 12, 72, 700, "CAFa bQUOTE c XdY eX")});
    EXPECT_EQ(extract_document_text(mapped).text, "CAF\u00e9 \u201cQUOTE \U0001F600 X Y \uFEFFX");

    // Both pages exist, one blank and one with nothing but a drawn line, so the message differs
    // from the one for a file without pages.
    EXPECT_EQ(extract_document_text(write_pdf("empty.pdf", {"", "0 0 m 10 10 l S"})).failure,
              "No text could be extracted from PDF");
    EXPECT_EQ(extract_document_text(write_pdf("none.pdf", {})).failure, "PDF has no pages");
    std::filesystem::path broken = dir.path() / "broken.pdf";
    testing::write_file(broken, "not a pdf");
    EXPECT_TRUE(extract_document_text(broken.string()).failure.starts_with("Failed to open PDF: "));
}

TEST(DocumentText, EmphasisAndNotesOfEveryFormat) {
    // One space after a control word belongs to that word, so in "\b0  end" just the second space
    // is text. A footnote is set in square brackets where it is cited. \bin3 skips exactly three
    // bytes, here 01, 02 and a closing brace; taken as markup, that brace would end the group
    // early and lose "b". \binary merely starts with the same letters and skips nothing.
    const std::pair<std::string, std::string> rtf_rows[] = {
        {"{\\rtf1 plain {\\i italic words} and \\b bold\\b0  end\\par}", "plain {{i}}italic words{{/i}} and {{b}}bold{{/b}} end"},
        {"{\\rtf1 {\\b\\i both}\\plain  none}", "{{b}}{{i}}both{{/i}}{{/b}} none"},
        {"{\\rtf1 Text{\\footnote \\pard note {\\i words}}\\par Next}", "Text [note {{i}}words{{/i}}]\n\nNext"},
        {"{\\rtf1 a\\bin3 \x01\x02} b}", "a b"},  // binary data is skipped, a brace in it included
        {"{\\rtf1 x\\binary y}", "xy"},             // another control word
    };
    for (const auto& [source, expected] : rtf_rows) EXPECT_EQ(rtf_text(source), expected) << source;

    ScratchDataDir dir;
    const std::string ns = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    std::filesystem::path docx = dir.path() / "styled.docx";
    // Each paragraph tests a rule about where formatting comes from. The character style Strong
    // makes a run bold, but a direct w:b of 0 on the run overrules it. Quote has no formatting of
    // its own and gets its italics from Emph through basedOn. The bold inside that paragraph's own
    // properties applies to the paragraph mark and must not reach the text. In a heading the bold
    // is left out, as the # already marks it.
    testing::write_zip(
        docx,
        {{"word/document.xml",
          "<w:document" + ns + "><w:body>"
          "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>Slanted</w:t></w:r><w:r><w:t xml:space=\"preserve\"> plain </w:t></w:r>"
          "<w:r><w:rPr><w:rStyle w:val=\"Strong\"/></w:rPr><w:t>styled</w:t></w:r>"
          "<w:r><w:rPr><w:rStyle w:val=\"Strong\"/><w:b w:val=\"0\"/></w:rPr><w:t xml:space=\"preserve\"> off</w:t></w:r>"
          "<w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p>"
          "<w:p><w:pPr><w:pStyle w:val=\"Quote\"/><w:rPr><w:b/></w:rPr></w:pPr><w:r><w:t>Quoted</w:t></w:r>"
          "<w:r><w:endnoteReference w:id=\"1\"/></w:r></w:p>"
          "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Chapter One</w:t></w:r></w:p>"
          "</w:body></w:document>"},
         {"word/styles.xml",
          "<w:styles" + ns + "><w:style w:type=\"character\" w:styleId=\"Strong\"><w:rPr><w:b/></w:rPr></w:style>"
          "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:basedOn w:val=\"Emph\"/></w:style>"
          "<w:style w:type=\"paragraph\" w:styleId=\"Emph\"><w:rPr><w:i/></w:rPr></w:style></w:styles>"},
         {"word/footnotes.xml",
          "<w:footnotes" + ns + "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p>"
          "</w:footnote><w:footnote w:id=\"2\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> A "
          "note.</w:t></w:r></w:p><w:p><w:r><w:t>Second part.</w:t></w:r></w:p></w:footnote></w:footnotes>"},
         {"word/endnotes.xml",
          "<w:endnotes" + ns + "><w:endnote w:id=\"1\"><w:p><w:r><w:t>The end note.</w:t></w:r></w:p></w:endnote></w:endnotes>"}});
    DocumentText read = extract_document_text(docx.string());
    EXPECT_EQ(read.failure, "");
    // The two paragraphs of the footnote are joined with a space, so that the note fits inside its
    // brackets in the middle of a sentence. The separator note is never cited and does not appear.
    EXPECT_EQ(read.text, "{{i}}Slanted{{/i}} plain {{b}}styled{{/b}} off [A note. Second part.]\n\n"
                         "{{i}}Quoted{{/i}} [The end note.]\n\n# Chapter One");

    std::filesystem::path markdown = dir.path() / "novel.md";
    testing::write_file(markdown, "*Slanted* and **bold** text\nacross *two\nlines*\n\n* * *\n\n* list item\n\n"
                                  "2*3*4 and *not\n\nacross* paragraphs");
    // Emphasis may run over a line break but not over a blank line. Asterisks inside "2*3*4", in a
    // rule and before a list item stay as they are.
    EXPECT_EQ(extract_document_text(markdown.string()).text,
              "{{i}}Slanted{{/i}} and {{b}}bold{{/b}} text\nacross {{i}}two\nlines{{/i}}\n\n* * *\n\n* list item\n\n"
              "2*3*4 and *not\n\nacross* paragraphs");
    // Pandoc's footnotes and backslash escapes.
    testing::write_file(markdown, "She said so.[^1] Then *he* left[^long].\n\n\\* \\* \\*\n\n\\*not emphasis\\* \\~ \\[x\\] "
                                  "[^none] a\\\nb\n\n[^1]: The *first* note.\n[^long]: A note\n    that goes on.\n\nLast.");
    // A note's text moves to its citation and its definition disappears; an indented line
    // continues the note. [^none] has no definition and is left as typed. An escaped asterisk
    // comes out bare and does not open emphasis, and a backslash at the end of a line leaves just
    // the line break.
    EXPECT_EQ(extract_document_text(markdown.string()).text,
              "She said so. [The {{i}}first{{/i}} note.] Then {{i}}he{{/i}} left [A note that goes on.].\n\n* * *\n\n"
              "*not emphasis* ~ [x] [^none] a\nb\n\n\nLast.");

    // Horizontal rules drawn between paragraphs, as Pandoc and LibreOffice write them.
    const std::string vml = " xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"";
    // A rule is either a drawn rectangle flagged o:hr or an empty paragraph with a bottom border.
    // The same border under "Underlined title" is decoration, and a border of kind "none" is no
    // rule at all.
    DocumentText rules = docx_document_text(
        "<w:document" + ns + vml + "><w:body><w:p><w:r><w:t>One.</w:t></w:r></w:p>"
        "<w:p><w:r><w:pict><v:rect style=\"width:0;height:1.5pt\" o:hralign=\"center\" o:hrstd=\"t\" o:hr=\"t\"/>"
        "</w:pict></w:r></w:p><w:p><w:r><w:t>Two.</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"2\"/></w:pBdr></w:pPr></w:p>"
        "<w:p><w:r><w:t>Three.</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\"/></w:pBdr></w:pPr><w:r><w:t>Underlined title</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"none\"/></w:pBdr></w:pPr></w:p></w:body></w:document>");
    EXPECT_EQ(rules.text, "One.\n\n* * *\n\nTwo.\n\n* * *\n\nThree.\n\nUnderlined title");
}

TEST(DocumentText, DocxNotesCitedManyTimesAreBounded) {
    ScratchDataDir dir;
    const std::string ns = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    std::string citations;
    for (int index = 0; index < 100; ++index) citations += "<w:p><w:r><w:t>Cited.</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>";
    // One note of 1 MB is far below the bound, but its text is repeated at each of the 100
    // citations, about 100 MB in all. The bound therefore has to count the text as it is put
    // together, not the size of the parts.
    std::string note(1u << 20, 'n');
    std::filesystem::path docx = dir.path() / "notes.docx";
    testing::write_zip(docx, {{"word/document.xml", "<w:document" + ns + "><w:body>" + citations + "</w:body></w:document>"},
                              {"word/footnotes.xml", "<w:footnotes" + ns + "><w:footnote w:id=\"1\"><w:p><w:r><w:t>" + note +
                                                         "</w:t></w:r></w:p></w:footnote></w:footnotes>"}});
    EXPECT_EQ(extract_document_text(docx.string()).failure,
              "the text with its notes at their citations is more than the 32 MB a manuscript may have (a note cited many "
              "times?)");
}

TEST(DocumentText, ManuscriptFilesAreBounded) {
    ScratchDataDir dir;
    const std::string not_regular = "not a regular file (a device, pipe or folder cannot be imported)";
    std::filesystem::path fifo = dir.path() / "pipe.txt";
    // Nothing ever writes to this pipe, so a reader that opened it in the ordinary blocking way
    // would wait for ever. The kind of file must be known before its content is asked for.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(extract_document_text(fifo.string()).failure, "Failed to read file: " + not_regular);
    const std::pair<std::string, std::string> links[] = {
        {"zero.txt", "Failed to read file: "},        {"zero.md", "Failed to read file: "},
        {"zero.rtf", "Failed to read RTF file: "},    {"zero.docx", "Failed to open DOCX file: "},
        {"zero.pdf", "Failed to open PDF: "},
    };
    for (const auto& [name, prefix] : links) {
        // /dev/zero never ends, and the link gives it an ordinary name. The check must look at
        // what the link leads to, and there is a row for each extension because every reader
        // reports with its own prefix.
        std::filesystem::create_symlink("/dev/zero", dir.path() / name);
        EXPECT_EQ(extract_document_text((dir.path() / name).string()).failure, prefix + not_regular) << name;
    }
    std::filesystem::path big = dir.path() / "big.txt";
    testing::write_file(big, "x");
    // One byte over 32 MB is reported as 33 MB: the size is rounded up, so the message never
    // claims that 32 is more than 32.
    std::filesystem::resize_file(big, (32u << 20) + 1);  // sparse
    EXPECT_EQ(extract_document_text(big.string()).failure,
              "Failed to read file: the file is 33 MB, more than the 32 MB this format may have");

    // A small package whose document part expands far beyond its size is refused before it is read.
    std::string paragraphs;
    // 1,500,000 times 6 characters is 9,000,000 bytes, well below 32 MB, so the refusal comes from
    // how strongly the part is compressed and not from its size alone.
    for (int index = 0; index < 1'500'000; ++index) paragraphs += "<w:p/>";
    std::filesystem::path bomb = dir.path() / "bomb.docx";
    testing::write_docx(bomb, paragraphs);
    EXPECT_TRUE(extract_document_text(bomb.string()).failure.starts_with("Failed to read document.xml: the part is compressed "))
        << extract_document_text(bomb.string()).failure;

    std::filesystem::path controls = dir.path() / "controls.txt";
    // The length of 12 counts the zero byte and the final space. The literal is split after \x01
    // because the following "c" would otherwise be read as a hexadecimal digit. Control characters
    // vanish, while the tab and the line break stay.
    testing::write_file(controls, std::string("a\0b\x01" "c\td\r\ne\x1f ", 12));
    EXPECT_EQ(extract_document_text(controls.string()).text, "abc\td\r\ne");
}

/// A PDF line as one span reaching from `left` to `right`.
PdfSpan line_span(std::string text, double left, double right, double y, double size = 11) {
    return span(std::move(text), left, y, right - left, size);
}

TEST(DocumentText, PdfRunningHeadsGoAndLinesJoinIntoParagraphs) {
    // Paragraphs of four lines: an indented first line, two full lines (one may end a sentence), a short
    // last line ending one; they flow over pages of 25 lines under a running header and over a footer
    // whose page number changes (listed first, as some producers write them).
    std::vector<std::vector<std::string>> paragraphs;
    for (int paragraph = 0; paragraph < 30; ++paragraph) {
        std::vector<std::string> lines;
        for (int line = 0; line < 4; ++line) {
            // Letters, not digits: a running head may differ from page to page in its digits only.
            std::string name = {static_cast<char>('a' + paragraph / 10), static_cast<char>('a' + paragraph % 10),
                                static_cast<char>('a' + line)};
            // In every third paragraph the second line also ends with a full stop although it
            // fills the width, so a full stop alone must not end a paragraph.
            lines.push_back("line " + name + " and {{i}}more{{/i}} words" +
                            (line == 3 ? "." : paragraph % 3 == 0 && line == 1 ? "." : ""));
        }
        paragraphs.push_back(std::move(lines));
    }
    std::vector<std::vector<PdfSpan>> pages(1);
    int on_page = 0, page_count = 5;
    // Adds the header and footer of one page. The title, date and address are the same on each
    // page and the footer changes in its digits alone, which is what lets them be recognised as
    // repeated.
    auto furniture = [&](std::vector<PdfSpan>& page, std::size_t number) {
        page.push_back(span("12/17/26, 10:57", 30, 20, 60, 8));
        page.push_back(span("My Novel", 280, 20, 40, 8));
        page.push_back(span("file:///tmp/novel.html", 30, 770, 100, 8));
        page.push_back(span(fmt::format("{}/{}", number, page_count), 560, 770, 20, 8));
    };
    furniture(pages.back(), 1);
    for (const auto& lines : paragraphs) {
        for (std::size_t line = 0; line < lines.size(); ++line) {
            // A page is opened when a line needs it, so no empty page follows the last one. 120
            // lines at 25 a page make five pages, and the breaks fall after the first, second,
            // third and last line of a paragraph in turn. Joining is thus tried at each position.
            if (on_page == 25) {
                pages.emplace_back();
                furniture(pages.back(), pages.size());
                on_page = 0;
            }
            // The first line is indented by 18, and the last stops at 300 instead of 540. These
            // two edges are the signs of a paragraph's start and end, since the line spacing is
            // the same throughout.
            double left = line == 0 ? 90 : 72, right = line == 3 ? 300 : 540;
            pages.back().push_back(line_span(lines[line], left, right, 72 + 14 * on_page++));
        }
    }
    ASSERT_EQ(pages.size(), 5u);
    std::string expected;
    for (const auto& lines : paragraphs) {
        if (!expected.empty()) expected += "\n\n";
        for (std::size_t line = 0; line < lines.size(); ++line) expected += (line ? " " : "") + lines[line];
    }
    std::string text = pdf_document_text(pages, 5);
    EXPECT_EQ(text.find("Novel"), std::string::npos);
    EXPECT_EQ(text.find("file:"), std::string::npos);
    EXPECT_EQ(text, expected);
}

TEST(DocumentText, PdfLinesJoinAsPrinted) {
    // Two pages of indented paragraphs: hyphens at line ends, a soft hyphen, and a chapter heading at
    // the top of the second page after a full last line.
    std::vector<std::tuple<std::string, double, double>> lines = {
        {"The lady was distressed by the news and", 90, 540},
        {"went on, and the poor dis-", 72, 540},
        {"tressed lady found it all incom\u00AD", 72, 540},
        {"prehensible, though a well-", 72, 540},
        {"known face was there.", 72, 300},
    };
    while (lines.size() < 24) {
        lines.push_back({"Filler words of a paragraph that runs", 90, 540});
        lines.push_back({"on and on to the end of the line here", 72, 540});
        lines.push_back({"and stops at last.", 72, 300});
    }
    // The loop stops at 26 lines. Cutting back to 24 leaves the first line of a filler paragraph
    // at the end, and the line added next completes both that paragraph and the 25 lines of the
    // first page. "Chapter 3" then opens the second page.
    lines.resize(24);
    // This last line reaches the full width, so its length gives no hint that the paragraph ends
    // before the heading.
    lines.push_back({"and so on, a thing of first-rate importance.", 72, 540});
    lines.push_back({"Chapter 3", 72, 130});
    for (int paragraph = 0; paragraph < 12; ++paragraph) {
        lines.push_back({"Filler words of a paragraph that runs", 90, 540});
        lines.push_back({"and stops at last.", 72, 300});
    }
    std::vector<std::vector<PdfSpan>> pages(2);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        auto& [text, left, right] = lines[index];
        std::size_t page = index < 25 ? 0 : 1, row = index < 25 ? index : index - 25;
        pages[page].push_back(line_span(text, left, right, 72 + 14 * static_cast<double>(row)));
    }
    std::string text = pdf_document_text(pages, 2);
    // "dis-" and "tressed" close up into a word that the first line also has whole, whereas
    // "well-known" keeps its hyphen. The soft hyphen always goes, as checked further down.
    EXPECT_NE(text.find("the poor distressed lady found it all incomprehensible, though a well-known face"),
              std::string::npos) << text;
    EXPECT_NE(text.find("first-rate importance.\n\nChapter 3\n\nFiller"), std::string::npos) << text;
    EXPECT_EQ(text.find("\u00AD"), std::string::npos);

    // A footnote at the foot of a page follows the paragraph it interrupts.
    std::vector<std::vector<PdfSpan>> noted(2);
    for (int row = 0; row < 24; ++row) {
        // Row 23 would be a paragraph's last line, but here it runs to the full width and its
        // sentence goes on at the top of the next page.
        bool last = row % 3 == 2 && row != 23;
        noted[0].push_back(line_span(row == 23 ? "a paragraph that runs on over" : last ? "and ends." : "Words of a full line here",
                                     row % 3 == 0 ? 90 : 72, last ? 300 : 540, 72 + 14 * row));
    }
    // The note is set apart by its smaller type, 8 against 11, and by a gap: the last line of text
    // is at 72 + 14 × 23 = 394 and the note begins at 500.
    noted[0].push_back(line_span("1 A note at the foot,", 72, 300, 500, 8));
    noted[0].push_back(line_span("in two lines.", 72, 200, 510, 8));
    noted[1].push_back(line_span("the page and ends here.", 72, 300, 72));
    for (int row = 1; row < 24; ++row) {
        noted[1].push_back(line_span(row % 2 ? "Words of a full line here" : "and ends.", row % 2 ? 90 : 72,
                                     row % 2 ? 540 : 300, 72 + 14 * row));
    }
    std::string with_note = pdf_document_text(noted, 2);
    // The broken sentence is closed first and the note follows as a paragraph of its own, with its
    // two lines joined.
    EXPECT_NE(with_note.find("runs on over the page and ends here.\n\n1 A note at the foot, in two lines.\n\nWords"),
              std::string::npos) << with_note;

    // Japanese lines run on without a space.
    std::vector<std::vector<PdfSpan>> japanese(1);
    for (int row = 0; row < 24; ++row) {
        bool last = row % 4 == 3;
        // The first line starts at 83, an indent of 11, which is one character at this size.
        // Paragraph detection must notice so small a step.
        japanese[0].push_back(line_span(last ? "\u3042\u3044\u3002" : "\u3042\u3044\u3046\u3048\u304a\u6f22\u5b57",
                                        row % 4 == 0 ? 83 : 72, last ? 150 : 540, 72 + 14 * row));
    }
    std::string kana = pdf_document_text(japanese, 1);
    EXPECT_EQ(kana.find(' '), std::string::npos) << kana;
    // The end of one line must be followed directly by the start of the next, which shows that the
    // lines were joined and not merely left without spaces.
    EXPECT_NE(kana.find("\u6f22\u5b57\u3042\u3044\u3046"), std::string::npos) << kana;
}

}  // namespace
}  // namespace pagora::importer
