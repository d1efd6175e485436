/*
 * Checks which font faces an exported book ends up with and how characters without a face are
 * reported. The fixture tests export a book, then look for face names in the pdffonts listing, for
 * words in the extracted text or for the uncovered characters in the answer, and two of them hold
 * the preview to the same result. The last test asks the coverage functions directly and needs
 * only the font folders, not the engine.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "base/logging.h"
#include "export/font_coverage.h"
#include "export/preview.h"
#include "export/typst_engine.h"
#include "export/typst_markup.h"
#include "support/command_calls.h"
#include "export/pdf_export_fixture.h"
#include "export/pdf_glyphs_fixture.h"

namespace pagora::exporting {
namespace {

namespace fs = std::filesystem;

TEST_F(PdfExport, EveryScriptPrintsInTheChosenFaceOrItsFallbacks) {
    struct Case {
        std::string family;
        std::vector<std::string> faces;  // as pdffonts names them
    };
    // EB Garamond has Greek and Cyrillic of its own; Libre Baskerville has neither and falls back to Noto Serif.
    std::vector<Case> cases{{"EB Garamond", {"EBGaramond-Regular", "NotoSerifCJKjp-Regular"}},
                            {"Libre Baskerville", {"LibreBaskerville-Regular", "NotoSerif-Regular", "NotoSerifCJKjp-Regular"}}};
    for (const Case& c : cases) {
        ExportSettings settings = settings_for(c.family);
        // Title page and folios are off so that the book fits the one page whose glyphs are
        // counted below, with no digits or title added.
        settings.includeTitlePage = false;
        settings.pageNumbers = "none";
        auto [text, fonts] = text_and_fonts(settings, "scripts", book_of_scripts());
        for (const std::string& line : script_lines) EXPECT_NE(text.find(line), std::string::npos) << c.family << ": " << line << " not in\n" << text;
        for (const std::string& face : c.faces) EXPECT_NE(fonts.find(face), std::string::npos) << c.family << ": " << face << " not in\n" << fonts;

        // The preview sets the same characters: each distinct one with a glyph of its own, no shared box.
        std::vector<std::string> pages = render_preview_pages(generate_typst_markup(book_of_scripts(), settings));
        ASSERT_EQ(pages.size(), 1u) << c.family;
        std::vector<std::string> shown = script_lines;
        shown.push_back("Harbour");
        // If missing characters shared one box, the page would define fewer glyph symbols than
        // there are distinct characters. More is allowed, since a character may be drawn with more
        // than one glyph.
        EXPECT_GE(distinct_glyphs(pages[0]).size(), distinct_characters(shown)) << c.family;
    }
}

TEST_F(PdfExport, ArabicHebrewDevanagariThaiAndEmojiPrintInTheirOwnFaces) {
    for (const FallbackScript& script : fallback_scripts) {
        // The skip returns from the whole test, so one missing folder leaves out the other scripts
        // too.
        if (!fs::is_directory(fallback_fonts_dir(script.folder))) GTEST_SKIP() << script.folder << " is not made";
    }
    struct Line {
        std::string text;
        std::string face;  // as pdffonts names it
    };
    std::vector<Line> lines{{"مرحبا بالعالم", "NotoNaskhArabic-Regular"},
                            {"שלום עולם", "NotoSerifHebrew-Regular"},
                            {"नमस्ते दुनिया", "NotoSerifDevanagari-Regular"},
                            {"สวัสดีชาวโลก", "NotoSerifThai-Regular"},
                            {"\U0001F600\U0001F9FF\U0001F1EF\U0001F1F5 \u2764\ufe0f \u2602", "Type 3"}};  // colour glyphs are drawings
    std::string html;
    for (const Line& line : lines) html += "<p>Line " + line.text + " end</p>";
    ExportBookContent content{"Scripts", {{"Far", "regular", {{"Scene 1", html, "none"}}}}};
    for (std::string family : {"EB Garamond", "Inter"}) {
        ExportSettings settings = settings_for(family);
        auto [text, fonts] = text_and_fonts(settings, "far", content);
        EXPECT_EQ(last_uncovered, json::Json::array()) << family;
        for (const Line& line : lines) EXPECT_NE(fonts.find(line.face), std::string::npos) << family << ": " << line.face << " not in\n" << fonts;
        // The text extractor gives right-to-left words back in reading order.
        for (const char* word : {"مرحبا", "שלום", "สวัสดี", "\U0001F600\U0001F9FF"}) {
            EXPECT_NE(text.find(word), std::string::npos) << family << ": " << word << " not in\n" << text;
        }
    }
    // A book without those scripts gets none of their faces.
    std::vector<fs::path> plain = font_folders_for(generate_typst_markup(tricky_book(), settings_for("Lora")));
    // The folders are picked from the markup, so a book in Latin letters must get the base folder
    // and nothing else.
    EXPECT_EQ(plain, std::vector<fs::path>{export_fonts_dir()});
}

TEST_F(PdfExport, CharactersNoFaceSetsAreNamedInTheAnswerThePreviewAndTheLog) {
    std::vector<std::string> warnings;
    fs::path log = folder / "pagora.log";
    // The callback writes to a local vector, so logging must be silenced before the test can
    // return; the ASSERT therefore has to stay below that call.
    logging::start_logging(log, [&](const std::string& message, int level) {
        if (level == 4) warnings.push_back(message);
    });
    // These private-use characters are in no face; the Japanese, Greek, Polish and Hindi are.
    ExportBookContent content{"Mixed", {{"One", "regular", {{"", "<p>\u65e5\u672c \u03bb \u017c \u0926\u0947\u0935 \ue001</p>", "none"}}},
                                        {"Two", "regular", {{"", "<p>x \U000F0001 &#xE001;</p>", "none"}}}}};
    ExportSettings settings = settings_for("EB Garamond");
    export_pdf(settings, "mixed", content);
    logging::silence();
    // One warning covers the whole book: U+E001 stands in both chapters but counts once, and with
    // U+F0001 that makes 2.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("2 characters"), std::string::npos) << warnings[0];
    // Chapters are listed apart, each with its characters in order of first appearance, so U+F0001
    // comes before U+E001 in Two. The numeric entity there counts like the character itself.
    const json::Json named = json::Json::parse(
        "[{\"chapter\":\"One\",\"characters\":\"U+E001 '\uE001'\"},"
        "{\"chapter\":\"Two\",\"characters\":\"U+F0001 '\U000F0001', U+E001 '\uE001'\"}]");
    EXPECT_EQ(last_uncovered, named);

    PreviewState state;
    set_preview_content(state, content);
    // This stub takes the renderer's place, so the list must come from the content and the fonts
    // and not from the drawn pages.
    PreviewPages pages = generate_preview(state, settings, 1, [](const std::string&, const std::vector<MarkupPlace>&) {
        return std::vector<std::string>{"<svg/>"};
    });
    EXPECT_EQ(preview_pages_json(pages)["uncoveredCharacters"], named);
}

TEST(FontCoverage, CoversTheFacesGivenAndNamesTheRest) {
    if (!fs::is_directory(export_fonts_dir())) GTEST_SKIP() << "the export fonts are not made";
    const FontCoverage& latin = coverage_of({export_fonts_dir()});
    EXPECT_TRUE(latin.covers(U'ż'));
    EXPECT_TRUE(latin.covers(U'λ'));
    EXPECT_TRUE(latin.covers(U'ж'));
    EXPECT_FALSE(latin.covers(U'日'));
    // Spaces and invisible characters are not asked for; each missing character is named once.
    EXPECT_EQ(latin.uncovered("a\u00a0b\u200bc\u00ad 日本日"), (std::vector<char32_t>{U'日', U'本'}));
    if (fs::is_directory(cjk_fonts_dir())) {
        const FontCoverage& all = coverage_of({export_fonts_dir(), cjk_fonts_dir()});
        for (char32_t c : {U'日', U'の', U'カ', U'한', U'。'}) EXPECT_TRUE(all.covers(c)) << static_cast<unsigned>(c);
    }
    // The 2 caps how many characters are written out; the third is left as a count.
    EXPECT_EQ(describe_characters({U'द', U'ب', U'x'}, 2), "U+0926 'द', U+0628 'ب' and 1 more");
    EXPECT_EQ(latin.uncovered("\ue001 a"), std::vector<char32_t>{0xE001});
    EXPECT_TRUE(needs_cjk_faces("plain \u00e9 \u3002"));
    EXPECT_FALSE(needs_cjk_faces("plain \u00e9 \u03bb \u0436"));
    // Each script's face is asked for by its own characters only, in the fixed order of the list.
    EXPECT_EQ(scripts_needed("plain \u00e9 \u03bb \u0436 \u2019 \u2014 \u00a9"), 0u);
    // One bit for each of six scripts. The order in the text does not matter: the emoji comes
    // first here yet owns the highest bit.
    EXPECT_EQ(scripts_needed("\U0001F600 \u05e9 \u0628 \u0e2a \u0928 \u65e5"), 0b111111u);
    EXPECT_EQ(scripts_needed("\u05e9\u05dc\u05d5\u05dd"), 0b100u);
    EXPECT_EQ(scripts_needed("\u2764 \u2600\ufe0f"), 0b100000u);
    // After the chosen family and Noto Serif come just the faces whose bits are set; the mask does
    // not keep the order of appearance, so the list has to supply it.
    EXPECT_EQ(typst_font_list("Lora", scripts_needed("\u0628 \U0001F600")),
              "(\"Lora\", \"Noto Serif\", \"Noto Naskh Arabic\", \"Noto Color Emoji\")");
}

}  // namespace
}  // namespace pagora::exporting
