#include <sstream>

#include <gtest/gtest.h>

#include "export/pdf_export_fixture.h"

namespace pagora::exporting {
namespace {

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
    for (const char* expected : {"Contents", "]//x #y", "The Harbour", "a // b and *stars*.", "Second scene here",
                                 "nclosed harbour paragraph"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in\n" << text;
    }
    EXPECT_NE(without_spaces(text).find("CHAPTERONE"), std::string::npos) << text;
    EXPECT_NE(without_spaces(text).find("CHAPTERTWO"), std::string::npos) << text;
}

TEST_F(PdfExport, StrongTextIsSetInTheBoldFace) {
    ExportBookContent content{"Bold", {{"One", "regular", {{"", "<p>Plain <strong>strong</strong> <em>em</em> <b><i>both</i></b></p>", "none"}}}}};
    for (std::string family : {"EB Garamond", "Lora", "PT Serif", "Inter"}) {
        auto [text, fonts] = text_and_fonts(settings_for(family), "bold", content);
        std::string stem = family;
        std::erase(stem, ' ');
        for (std::string style : {"-Regular", "-Bold", "-Italic", "-BoldItalic"}) {
            EXPECT_NE(fonts.find(stem + style), std::string::npos) << family << style << " not in\n" << fonts;
        }
    }
}

}  // namespace
}  // namespace pagora::exporting
