/*
 * Generates EPUB books in memory and takes them apart again to check the archive layout, the
 * package and navigation documents, the page markup and the cover. entries_of() unpacks the bytes
 * with libzip into a list that keeps file order, find() picks an entry by name, and pugixml
 * confirms that the markup parses. The page builders, the number formatter and the scene HTML
 * cleaner are also called directly, so their exact output can be compared. The cover tests write
 * image files into a scratch data folder laid out like a project's.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include "base/app_error.h"
#include "export/epub_export.h"
#include "support/scratch_data_dir.h"
#include "workspace/book_covers.h"

namespace pagora::exporting {
namespace {

namespace fs = std::filesystem;

// Returns a fresh copy on each call, so a test can change fields without affecting others. Fields
// not set here keep the values of export_settings_default().
ExportSettings epub_settings() {
    ExportSettings s = export_settings_default();
    s.pageWidth = 6;
    s.pageHeight = 9;
    s.fontFamily = "Lora";
    s.fontSize = 11;
    s.lineSpacing = 1.3;
    s.firstLineIndent = 0.3;
    s.paragraphStyle = "indented";
    s.chapterAlignment = "center";
    s.sceneBreakText = "* * *";
    s.includeTitlePage = true;
    s.authorName = "Ada Writer";
    return s;
}

// Each oddity here feeds a check: the ampersand has to be escaped, the blank middle scene must not
// add a second scene break, and &eacute; is an HTML entity that plain XML does not define. The one
// front_matter chapter holds a dedication and acknowledgements, which end up on opposite sides of
// the chapters.
ExportBookContent matter_book() {
    return {"Tom & Jerry", {
        {"Front", "front_matter", {{"For", "<p>For my mother</p>", "dedication"},
                                   {"Thanks", "<p>Thank you</p>", "acknowledgements"}}},
        {"The Chase", "regular", {{"Scene 1", "<p>Run.</p>", "none"}, {"Scene 2", "  ", "none"},
                                  {"Scene 3", "<p>Caught.</p>", "none"}}},
        {"The Cheese", "regular", {{"Scene 1", "<p>Gouda &eacute;</p>", "none"}}},
    }};
}

// Holds one unpacked file: text is the decompressed content, which may be binary, and stored tells
// whether the archive kept it uncompressed.
struct Entry {
    std::string name;
    std::string text;
    bool stored = false;
};

/// The archive's entries in file order.
std::vector<Entry> entries_of(const std::vector<std::uint8_t>& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to free the buffer, so bytes must stay alive until the archive is
    // closed.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // ZIP_CHECKCONS adds stricter consistency checks on opening, so an archive with contradictory
    // headers fails here instead of being read leniently.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // EXPECT is used because a fatal ASSERT needs a function returning void; the early return
    // below then stops any use of the null archive.
    EXPECT_NE(archive, nullptr) << zip_error_strerror(&error);
    std::vector<Entry> entries;
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The text is sized from the uncompressed length before reading, so zip_fread can fill it
        // in place and NUL bytes in images survive.
        Entry entry{stat.name, std::string(stat.size, '\0'), stat.comp_method == ZIP_CM_STORE};
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, entry.text.data(), stat.size);
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

// Returns null when there is no such entry. The pointer leads into the given vector, so it must
// not be used after that vector is reassigned or destroyed.
const Entry* find(const std::vector<Entry>& entries, const std::string& name) {
    for (const Entry& entry : entries) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

TEST(EpubExport, EntriesPagesAndNavigationInOrder) {
    std::vector<std::uint8_t> bytes = generate_epub(matter_book(), epub_settings(), std::nullopt);
    // The first local header: "mimetype", stored, without an extra field, then its 20 bytes.
    ASSERT_GT(bytes.size(), 58u);
    // The slices below reach byte 58: a fixed header of 30 bytes, the 8-letter name and the 20
    // bytes of content. The size assertion above keeps them within the buffer.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "PK\x03\x04");
    // Header fields are two bytes with the low one first, and the shift binds tighter than the OR:
    // for the name length, 8 and 0 give 8 | 0 << 8 = 8.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 0) << "compression method";
    EXPECT_EQ(bytes[26] | bytes[27] << 8, 8) << "name length";
    EXPECT_EQ(bytes[28] | bytes[29] << 8, 0) << "extra field length";
    EXPECT_EQ(std::string(bytes.begin() + 30, bytes.begin() + 58), "mimetypeapplication/epub+zip");

    std::vector<Entry> entries = entries_of(bytes);
    std::vector<std::string> names;
    for (const Entry& entry : entries) {
        names.push_back(entry.name);
        EXPECT_EQ(entry.stored, entry.name == "mimetype") << entry.name;
        // These two kinds of entry are not XML; every other entry has to parse.
        if (entry.name == "mimetype" || entry.name.ends_with(".css")) continue;
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(entry.text.c_str())) << entry.name << "\n" << entry.text;
    }
    // One counter numbers matter pages and chapters together, and the title page takes no number:
    // the dedication is fm_1, the chapters are ch_2 and ch_3, and the acknowledgements are fm_4.
    // The package and navigation documents come after the pages they refer to.
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/container.xml",
                                                "META-INF/com.apple.ibooks.display-options.xml", "OEBPS/title.xhtml",
                                                "OEBPS/fm_1.xhtml", "OEBPS/ch_2.xhtml", "OEBPS/ch_3.xhtml",
                                                "OEBPS/fm_4.xhtml", "OEBPS/stylesheet.css", "OEBPS/content.opf",
                                                "OEBPS/toc.ncx", "OEBPS/nav.xhtml"}));

    pugi::xml_document opf;
    opf.load_string(find(entries, "OEBPS/content.opf")->text.c_str());
    pugi::xml_node package = opf.child("package");
    EXPECT_STREQ(package.attribute("version").value(), "3.0");
    pugi::xml_node metadata = package.child("metadata");
    // pugixml does not resolve namespaces, so the dc: prefix is simply part of the element's name.
    EXPECT_STREQ(metadata.child_value("dc:title"), "Tom & Jerry");
    EXPECT_STREQ(metadata.child_value("dc:creator"), "Ada Writer");
    EXPECT_STREQ(metadata.child_value("dc:language"), "en");
    // Only the prefix of the identifier is compared, so the test does not depend on which UUID
    // follows it.
    EXPECT_TRUE(std::string(metadata.child_value("dc:identifier")).starts_with("urn:uuid:"));
    std::vector<std::string> spine;
    // The spine gives the reading order by manifest id, and those ids equal the page file names
    // without their extension.
    for (pugi::xml_node ref : package.child("spine").children("itemref")) spine.push_back(ref.attribute("idref").value());
    EXPECT_EQ(spine, (std::vector<std::string>{"title", "fm_1", "ch_2", "ch_3", "fm_4"}));
    EXPECT_STREQ(package.child("spine").attribute("toc").value(), "ncx");

    pugi::xml_document nav;
    nav.load_string(find(entries, "OEBPS/nav.xhtml")->text.c_str());
    EXPECT_STREQ(nav.child("html").child("head").child_value("title"), "Table Of Contents");
    std::vector<std::string> toc;
    // Matter pages are labelled by their scene type, so "Dedication" appears and not the chapter
    // name "Front" or the scene name "For". The title page is not listed.
    for (pugi::xpath_node link : nav.select_nodes("//nav[@epub:type='toc']//a")) toc.push_back(link.node().child_value());
    EXPECT_EQ(toc, (std::vector<std::string>{"Dedication", "The Chase", "The Cheese", "Acknowledgements"}));
    // The first item is a matter page, so no chapter marks the body's start; the title page is a landmark.
    std::vector<std::string> landmarks;
    for (pugi::xpath_node link : nav.select_nodes("//nav[@epub:type='landmarks']//a")) {
        landmarks.push_back(std::string(link.node().attribute("epub:type").value()) + " " + link.node().attribute("href").value());
    }
    EXPECT_EQ(landmarks, (std::vector<std::string>{"titlepage title.xhtml"}));

    const std::string& chase = find(entries, "OEBPS/ch_2.xhtml")->text;
    std::size_t breaks = 0;
    // The end of the break paragraph's style attribute serves as its marker. Three scenes with a
    // blank one in the middle give one break, because the blank scene adds neither text nor a
    // break of its own.
    for (std::size_t at = chase.find("1.5em 0\">"); at != std::string::npos; at = chase.find("1.5em 0\">", at + 1)) ++breaks;
    EXPECT_EQ(breaks, 1u) << chase;
    EXPECT_NE(chase.find("<p>Run.</p><p style=\"text-align:center;margin:1.5em 0\">* * *</p>\n<p>Caught.</p>"), std::string::npos) << chase;
    EXPECT_NE(find(entries, "OEBPS/ch_3.xhtml")->text.find("<p>Gouda \u00e9</p>"), std::string::npos);
    const std::string& title = find(entries, "OEBPS/title.xhtml")->text;
    EXPECT_NE(title.find("<h1>Tom &amp; Jerry</h1>"), std::string::npos) << title;
    EXPECT_NE(title.find("<p class=\"author\">Ada Writer</p>"), std::string::npos) << title;
}

// The front matter comes second in the book, yet its page is written first, as fm_1, and the
// chapter becomes ch_2. The matter scene has neither a name nor a special type, so its page is
// titled "Untitled".
TEST(EpubExport, AFirstChapterMarksTheBodyAndNoTitlePageOrAuthorLeavesThemOut) {
    ExportSettings settings = epub_settings();
    settings.includeTitlePage = false;
    settings.authorName = "";
    settings.sceneBreakText = "<*>";
    ExportBookContent book{"Plain", {{"One", "regular", {{"", "", "none"}, {"", "<p>Second</p>", "none"}}},
                                     {"Front", "front_matter", {{"", "<p>Hi</p>", "none"}}}}};
    std::vector<Entry> entries = entries_of(generate_epub(book, settings, std::nullopt));
    EXPECT_EQ(find(entries, "OEBPS/title.xhtml"), nullptr);
    const Entry* first = find(entries, "OEBPS/fm_1.xhtml");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->text.find("<title>Untitled</title>"), std::string::npos);
    const Entry* chapter = find(entries, "OEBPS/ch_2.xhtml");
    ASSERT_NE(chapter, nullptr);
    // A blank first scene still counts, so the second one opens with a break.
    EXPECT_NE(chapter->text.find("<h1>One</h1>\n<p style=\"text-align:center;margin:1.5em 0\">&lt;*&gt;</p>\n<p>Second</p>"),
              std::string::npos)
        << chapter->text;
    // With an empty author name the creator element must be left out altogether, not written
    // empty.
    const std::string& opf = find(entries, "OEBPS/content.opf")->text;
    EXPECT_EQ(opf.find("dc:creator"), std::string::npos) << opf;

    // Without front matter the chapter is the first page, so it becomes ch_1 and receives the
    // landmark for the start of the body.
    ExportBookContent chapters_only{"Plain", {{"One", "regular", {{"", "<p>x</p>", "none"}}}}};
    entries = entries_of(generate_epub(chapters_only, settings, std::nullopt));
    EXPECT_NE(find(entries, "OEBPS/nav.xhtml")->text.find("epub:type=\"bodymatter\" href=\"ch_1.xhtml\""), std::string::npos);
}

// Both alignments are set to right to tell them apart: the title page follows titlePageAlignment,
// while the chapter heading stays centred whatever chapterAlignment says.
TEST(EpubExport, PageBuilders) {
    ExportSettings settings = epub_settings();
    settings.chapterAlignment = "right";
    settings.titlePageAlignment = "right";
    settings.fontSize = 10.5;
    std::string chapter = build_epub_chapter_page("A <b> \"c\"", "<p>x</p>", settings);
    // The whole page is compared, so any change to its markup or whitespace has to be repeated
    // here. The title is escaped in both the head and the heading, quotes included.
    EXPECT_EQ(chapter,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\n"
              "<head><title>A &lt;b&gt; &quot;c&quot;</title>\n"
              "<style type=\"text/css\">\n"
              "body { font-family: \"Lora\", serif; font-size: 10.5pt; line-height: 1.3; margin: 1em; }\n"
              "h1 { text-align: center; font-size: 1.5em; margin: 1em 0 0.5em; page-break-before: always; }\n"
              "p { text-indent: 0.30in; margin-top: 0; }\n"
              "</style>\n</head>\n<body>\n<h1>A &lt;b&gt; &quot;c&quot;</h1>\n<p>x</p>\n</body>\n</html>");
    std::string title = build_epub_title_page("Tom & Jerry", settings);
    EXPECT_NE(title.find("body { font-family: serif; text-align: right; margin: 3em 1em; }"), std::string::npos);
    EXPECT_NE(title.find("<title>Tom &amp; Jerry</title>"), std::string::npos);

    struct Case {
        std::string style;
        double indent;
        std::string rule;
    };
    // Indents are written with two decimals, so 0 becomes 0.00in. The block style ignores the
    // indent, even at 0.3, and separates paragraphs with a bottom margin instead.
    for (const Case& c : {Case{"indented", 0, "p { text-indent: 0.00in; margin-top: 0; }"},
                          Case{"indented", 0.25, "p { text-indent: 0.25in; margin-top: 0; }"},
                          Case{"block", 0.3, "p { text-indent: 0; margin-bottom: 0.8em; margin-top: 0; }"}}) {
        settings.paragraphStyle = c.style;
        settings.firstLineIndent = c.indent;
        EXPECT_NE(build_epub_chapter_page("T", "", settings).find(c.rule), std::string::npos) << c.rule;
    }
    // Numbers come out without trailing zeros and never with an exponent: 11 has no decimal point,
    // and 1e21 is spelled out in all its 22 digits.
    for (auto [value, text] : std::vector<std::pair<double, std::string>>{{11, "11"}, {10.5, "10.5"}, {1.3, "1.3"},
                                                                          {1e21, "1000000000000000000000"}}) {
        EXPECT_EQ(shortest_decimal(value), text);
    }
}

// In the CSS string, quotes and backslashes gain a backslash, while angle brackets and line breaks
// become hex escapes: < turns into \3c followed by a space, which ends the escape so that the next
// letter is not read as a hex digit. Semicolons and braces stay as they are, since they have no
// special meaning inside a quoted string.
TEST(EpubExport, TheFontFamilyCannotEndItsStringOrTheStyleElement) {
    ExportSettings settings = epub_settings();
    settings.fontFamily = "Evil\", x; } </style><script>alert(1)</script>\\\n";
    std::string page = build_epub_chapter_page("T", "", settings);
    EXPECT_NE(page.find("font-family: \"Evil\\\", x; } \\3c /style\\3e \\3c script\\3e alert(1)\\3c /script\\3e \\\\\\a \", serif;"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("<script"), std::string::npos);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(page.c_str()));
}

// Script and style elements vanish with their content, while links, divs and images lose their
// tags but keep any text inside. A span with one of the data- attributes shown is unwrapped, even
// in capitals; another span stays but loses its attributes.
TEST(EpubExport, SceneHtmlBecomesWellFormedXhtmlOfTheScenesElements) {
    struct Case {
        std::string html;
        std::string xhtml;
    };
    // Some cases repair structure: loose text in a list gains its own li, an li outside a list is
    // reduced to its text, and a paragraph inside em is dissolved. Non-breaking spaces become
    // &#160; because XML predefines only five named entities, while other named characters become
    // the characters themselves.
    std::vector<Case> cases{
        {"  ", ""},
        {"<p>caf&eacute; &ldquo;hi&rdquo; wait&hellip;&nbsp;&#160;&amp;</p>", "<p>caf\u00e9 \u201Chi\u201D wait\u2026&#160;&#160;&amp;</p>"},
        {"<p>one<br>two<br />three</p><hr>", "<p>one<br/>two<br/>three</p><hr/>"},
        {"<p>A <span data-ai-authored=\"true\" class=\"x\">written</span> and <SPAN DATA-NOTE-ID=\"n1\">noted</SPAN></p>",
         "<p>A written and noted</p>"},
        {"<p><span style=\"color:red\" onclick=\"steal()\">kept</span></p>", "<p><span>kept</span></p>"},
        {"<p onclick=\"steal()\" style=\"font-size:80px\">x<img src=\"http://far/x.png\" onerror=\"y()\">y</p>", "<p>xy</p>"},
        {"<script>alert(1)</script><p>after</p><style>p{}</style>", "<p>after</p>"},
        {"<div><p><a href=\"http://far\">link</a> <em>it</em> <strong>b</strong> <u>u</u> <s>s</s></p></div>",
         "<p>link <em>it</em> <strong>b</strong> <u>u</u> <s>s</s></p>"},
        {"<blockquote><p>q</p></blockquote><ul><li>a</li>b</ul><ol><li>c</li></ol><h2>h</h2>",
         "<blockquote><p>q</p></blockquote><ul><li>a</li><li>b</li></ul><ol><li>c</li></ol><h2>h</h2>"},
        {"<em><p>inside</p></em><li>loose</li>", "<em>inside</em>loose"},
        {"<p>1 < 2 > 0 \x01</p>", "<p>1 &lt; 2 &gt; 0 \uFFFD</p>"},  // the parser's stand-in for a control character
    };
    for (const Case& c : cases) {
        std::string cleaned = clean_scene_html_for_epub(c.html);
        EXPECT_EQ(cleaned, c.xhtml) << c.html;
        // The wrapper gives the fragment a single root. Without it, the empty result of the first
        // case would be rejected for having no document element.
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(("<body>" + cleaned + "</body>").c_str())) << cleaned;
    }
}

// Prepares a covers folder inside a scratch data directory and builds the same book with different
// cover paths, so that only the path and the file behind it vary between checks.
class EpubCover : public ::testing::Test {
protected:
    void SetUp() override {
        covers = data.path() / "projects" / "4f1c2a9e-1b2c-4d3e-8f9a-0b1c2d3e4f5a" / "assets" / "covers";
        fs::create_directories(covers);
    }
    // The string converts to a filled optional, so passing "" tests an empty path, which is a
    // different case from std::nullopt.
    std::vector<Entry> epub_with(const std::string& cover) {
        return entries_of(generate_epub(matter_book(), epub_settings(), cover));
    }
    // Matches on the prefix because the extension depends on the image. An empty result means the
    // book was made without a cover.
    std::string cover_entry(const std::vector<Entry>& entries) {
        for (const Entry& entry : entries) {
            if (entry.name.starts_with("OEBPS/cover.")) return entry.name;
        }
        return "";
    }
    pagora::testing::ScratchDataDir data;
    fs::path covers;
};

TEST_F(EpubCover, OnlyImagesInACoversFolderOfTheProjectsCount) {
    // The lengths are given explicitly because the headers contain NUL bytes: built from the bare
    // literal, the PNG string would stop after its 8-byte signature instead of holding all 16
    // bytes. These headers carry no picture data, so being accepted does not require a decodable
    // image.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
    pagora::testing::write_file(covers / "Cover.PNG", png);
    pagora::testing::write_file(covers / "photo.JPEG", jpeg);
    pagora::testing::write_file(covers / "plain", jpeg);
    pagora::testing::write_file(covers / "notes.png", "just some text");
    fs::path outside = data.path() / "elsewhere.png";
    pagora::testing::write_file(outside, png);
    // The two links run in opposite directions: link.png sits in the folder but leads out of it,
    // and alias.png sits outside but leads in. Only the second is accepted, so the resolved target
    // decides, not where the link lies.
    fs::create_symlink(outside, covers / "link.png");
    fs::create_symlink(covers / "Cover.PNG", data.path() / "alias.png");

    std::vector<Entry> entries = epub_with((covers / "Cover.PNG").string());
    EXPECT_EQ(cover_entry(entries), "OEBPS/cover.png");
    EXPECT_EQ(find(entries, "OEBPS/cover.png")->text, png);
    const std::string& opf = find(entries, "OEBPS/content.opf")->text;
    EXPECT_NE(opf.find(R"(<item id="cover-image" href="cover.png" media-type="image/png" properties="cover-image" />)"),
              std::string::npos)
        << opf;
    // Positions 0 to 2 hold the mimetype and the two META-INF files.
    EXPECT_EQ(entries[3].name, "OEBPS/cover.png") << "the cover comes before the pages";

    // The entry's extension is the file's own in lower case, so JPEG stays jpeg. A file without
    // one gets jpg, which can only come from its content.
    EXPECT_EQ(cover_entry(epub_with((covers / "photo.JPEG").string())), "OEBPS/cover.jpeg");
    EXPECT_EQ(cover_entry(epub_with((covers / "plain").string())), "OEBPS/cover.jpg");
    EXPECT_EQ(cover_entry(epub_with((data.path() / "alias.png").string())), "OEBPS/cover.png") << "links are followed";
    // A refused cover does not fail the export; the book is still generated, just without a cover
    // entry. notes.png shows that an image extension alone is not enough.
    for (const fs::path& refused : {covers / "notes.png", outside, covers / "link.png", covers / "missing.png",
                                    covers / ".." / "covers" / "missing.jpg", fs::path("/etc/hostname")}) {
        EXPECT_EQ(cover_entry(epub_with(refused.string())), "") << refused;
    }
    EXPECT_EQ(cover_entry(epub_with("")), "");

    // One byte over the limit, and starting with the same PNG header accepted above, so only its
    // size can be the reason for refusal.
    std::string big(workspace::max_cover_bytes + 1, '\0');
    big.replace(0, png.size(), png);
    pagora::testing::write_file(covers / "big.png", big);
    EXPECT_EQ(cover_entry(epub_with((covers / "big.png").string())), "");
}

}  // namespace
}  // namespace pagora::exporting
