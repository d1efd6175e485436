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
        EXPECT_GE(distinct_glyphs(pages[0]).size(), distinct_characters(shown)) << c.family;
    }
}

TEST_F(PdfExport, CharactersNoFaceSetsAreNamedInTheLog) {
    std::vector<std::string> warnings;
    fs::path log = folder / "pagora.log";
    logging::start_logging(log, [&](const std::string& message, int level) {
        if (level == 4) warnings.push_back(message);
    });
    // Devanagari and Arabic are in no export face; the Japanese, Greek and Polish are.
    ExportBookContent content{"Mixed", {{"One", "regular", {{"", "<p>日本 λ ż देव ب</p>", "none"}}}}};
    ExportSettings settings = settings_for("EB Garamond");
    export_pdf(settings, "mixed", content);
    logging::silence();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("4 characters"), std::string::npos) << warnings[0];
    for (const char* named : {"U+0926 'द'", "U+0947 'े'", "U+0935 'व'"}) {
        EXPECT_NE(warnings[0].find(named), std::string::npos) << named << " not in " << warnings[0];
    }
    EXPECT_EQ(warnings[0].find("U+65E5"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("U+0628 'ب'"), std::string::npos) << warnings[0];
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
    EXPECT_EQ(describe_characters({U'द', U'ب', U'x'}, 2), "U+0926 'द', U+0628 'ب' and 1 more");
    EXPECT_TRUE(needs_cjk_faces("plain \u00e9 \u3002"));
    EXPECT_FALSE(needs_cjk_faces("plain \u00e9 \u03bb \u0436"));
}

}  // namespace
}  // namespace pagora::exporting
