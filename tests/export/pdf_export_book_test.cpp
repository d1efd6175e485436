/*
 * Prints books to PDF and reads the result back with text, font and word-position tools, since the
 * finished file is what has to be right. The fixture supplies the settings, a default book and the
 * helpers that export and run the tools; tests that need a special layout pass their own content.
 * Positions are compared relative to each other, so no test depends on exact coordinates.
 */
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "export/pdf_export_fixture.h"

namespace pagora::exporting {
namespace {

// Many of the expected strings contain characters that could be taken for markup, such as
// brackets, slashes, stars, a leading equals sign or a leading "1."; they must reach the page as
// ordinary text.
TEST_F(PdfExport, TheBookPrintsAsWrittenInTheChosenFamily) {
    auto [text, fonts] = text_and_fonts(settings_for("Lora"), "plain");
    for (const char* expected : {"The Glass Tide", "Ada Writer", "For <tag> readers", "]//x #y", "a // b and *stars*.",
                                 "\u2019twas", "= Not a heading", "Second scene here", "1. not a list", "The Harbour",
                                 "Unclosed harbour paragraph", "Dedication"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in\n" << text;
    }
    // Centred and tracked lines come out of the text extractor with their spacing changed.
    EXPECT_NE(without_spaces(text).find("***"), std::string::npos) << text;
    // Every embedded font is of the chosen family.
    std::istringstream lines(fonts);
    std::string line;
    // Counts the fonts checked, so that an empty listing cannot pass unnoticed. The header row and
    // the dashed rule beneath it are skipped.
    int listed = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line.starts_with("name") || line.starts_with("---")) continue;
        ++listed;
        EXPECT_NE(line.find("Lora"), std::string::npos) << line;
    }
    EXPECT_GT(listed, 0) << fonts;
}

TEST_F(PdfExport, DropCapsAndContents) {
    ExportSettings settings = settings_for("EB Garamond");
    settings.dropCaps = true;
    settings.includeToc = true;
    settings.chapterNumberFormat = "word";
    auto [text, fonts] = text_and_fonts(settings, "dropcaps");
    // The last string lacks its first letter because the drop cap sets the U apart from the rest
    // of "Unclosed", and the extracted text does not join them.
    for (const char* expected : {"Contents", "]//x #y", "The Harbour", "a // b and *stars*.", "Second scene here",
                                 "nclosed harbour paragraph"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in\n" << text;
    }
    EXPECT_NE(without_spaces(text).find("CHAPTERONE"), std::string::npos) << text;
    EXPECT_NE(without_spaces(text).find("CHAPTERTWO"), std::string::npos) << text;
}

/// The top of each word the PDF's first page sets, in reading order.
std::vector<std::pair<std::string, double>> word_tops(const std::string& bbox) {
    std::vector<std::pair<std::string, double>> words;
    // The first group captures yMin, the word's top edge measured down from the top of the page,
    // and the second its text. Being static, the pattern is compiled only once.
    static const std::regex word(R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (std::sregex_iterator it(bbox.begin(), bbox.end(), word), end; it != end; ++it) {
        words.emplace_back((*it)[2], std::stod((*it)[1]));
    }
    return words;
}

// The narrow page makes the opening paragraph wrap to two lines and the long heading break, so
// both the gap and the hyphenation rule are put to use.
TEST_F(PdfExport, AShortDropCapParagraphLeavesNoGapAndHeadingsAreNeverHyphenated) {
    ExportSettings settings = settings_for("EB Garamond");
    settings.dropCaps = true;
    settings.hyphenation = true;
    settings.includeTitlePage = false;
    settings.pageWidth = 4.25;
    settings.pageHeight = 7;
    // Two lines beside the initial, then the next paragraph.
    ExportBookContent content{"Gap", {{"The Extraordinarily Uncomfortable Breakfast-Room Conversations", "regular",
        {{"", "<p>Opening words of a paragraph that runs onto a second line closing</p><p>Following paragraph here.</p>",
          "none"}}}}};
    std::filesystem::path pdf = export_pdf(settings, "gap", content);
    auto words = word_tops(run_tool("pdftotext -bbox -f 1 -l 1 '" + pdf.string() + "' - 2>/dev/null"));
    // Finds the first exact match, punctuation included, so "here" would not match "here.". A
    // missing word records a failure and yields 0.
    auto top = [&](const std::string& text) {
        for (const auto& [word, y] : words) {
            if (word == text) return y;
        }
        ADD_FAILURE() << text << " not on the page";
        return 0.0;
    };
    // "words" is on the first line and "closing" on the second, so their difference is one line's
    // height. The assertion below confirms that they are on different lines, since otherwise the
    // limit would mean nothing. At 15 points a line, the next paragraph should start about 15
    // lower, a blank line would make it 30, and the limit is 22.5.
    const double line = top("closing") - top("words");
    ASSERT_GT(line, 5.0);
    EXPECT_LT(top("Following") - top("closing"), 1.5 * line) << "a blank line after the drop-cap paragraph";
    // The heading breaks only between words: no soft hyphen of a hyphenated word.
    std::string text = run_tool("pdftotext '" + pdf.string() + "' - 2>/dev/null");
    // The paragraph's O is the drop cap and is extracted apart, so "pening" marks the end of the
    // heading.
    std::string heading = text.substr(0, text.find("pening"));
    EXPECT_EQ(heading.find("\u00ad"), std::string::npos) << heading;
    EXPECT_NE(without_spaces(heading).find("Extraordinarily"), std::string::npos) << heading;
}

TEST_F(PdfExport, StrongTextIsSetInTheBoldFace) {
    // Has one run for each face: plain, bold, italic, and bold with italic nested.
    ExportBookContent content{"Bold", {{"One", "regular", {{"", "<p>Plain <strong>strong</strong> <em>em</em> <b><i>both</i></b></p>", "none"}}}}};
    for (std::string family : {"EB Garamond", "Lora", "PT Serif", "Inter"}) {
        auto [text, fonts] = text_and_fonts(settings_for(family), "bold", content);
        // Font names in the PDF carry no spaces, so "EB Garamond" is looked up as
        // "EBGaramond-Bold".
        std::string stem = family;
        std::erase(stem, ' ');
        for (std::string style : {"-Regular", "-Bold", "-Italic", "-BoldItalic"}) {
            EXPECT_NE(fonts.find(stem + style), std::string::npos) << family << style << " not in\n" << fonts;
        }
    }
}

}  // namespace
}  // namespace pagora::exporting
