/*
 * Exports a two-chapter book with a title page, a contents page and chapters that open on
 * right-hand pages, then checks the PDF's information fields and which of its five pages show a
 * page number. It repeats this for three folio positions and reads the pages one at a time with
 * pdftotext, so that a number can be tied to its page.
 */
#include <filesystem>
#include <sstream>

#include <regex>

#include <gtest/gtest.h>

#include "export/typst_engine.h"
#include "export/pdf_export_fixture.h"

namespace pagora::exporting {
namespace {

namespace fs = std::filesystem;

TEST_F(PdfExport, TitleAndAuthorInTheInformationAndNoFolioOnTitleContentsOrBlankPages) {
    ExportBookContent content{"The Salt Road", {{"Harbour", "regular", {{"", "<p>Gulls over the boats.</p>", "none"}}},
                                                {"Storm", "regular", {{"", "<p>Rain came sideways.</p>", "none"}}}}};
    // Page 1 title, 2 contents, 3 the first chapter, 4 blank so that 5, the second chapter, is a recto.
    for (std::string numbers : {"bottom-center", "bottom-outside", "top-outside"}) {
        ExportSettings settings = settings_for("EB Garamond");
        settings.includeToc = true;
        settings.chapterStartOn = "right-page";
        settings.pageNumbers = numbers;
        fs::path pdf = export_pdf(settings, "folios", content);
        std::string info = run_tool("pdfinfo '" + pdf.string() + "' 2>/dev/null");
        // pdfinfo pads its labels with spaces to one column, so these strings have to match its
        // spacing exactly.
        EXPECT_NE(info.find("Title:           The Salt Road\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Author:          Ada Writer\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Pages:           5\n"), std::string::npos) << numbers << "\n" << info;
        auto folio_lines = [&](int page) {
            std::string text = run_tool("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                        " '" + pdf.string() + "' - 2>/dev/null");
            std::vector<std::string> folios;
            std::istringstream lines(text);
            static const std::regex only_number("^\\s*[0-9]+\\s*$");
            for (std::string line; std::getline(lines, line);) {
                // A folio is a line of digits alone, so the book's prose must hold no such line.
                // The cut also removes a form feed, which the pattern lets through as white space.
                if (std::regex_match(line, only_number)) folios.push_back(line.substr(line.find_first_not_of(" \f")));
            }
            return std::pair{text, folios};
        };
        for (int page : {1, 2, 4}) {
            auto [text, folios] = folio_lines(page);
            EXPECT_TRUE(folios.empty()) << numbers << ": page " << page << " has a folio\n" << text;
        }
        EXPECT_NE(folio_lines(2).first.find("Contents"), std::string::npos);
        for (int page : {3, 5}) {
            auto [text, folios] = folio_lines(page);
            ASSERT_EQ(folios.size(), 1u) << numbers << ": page " << page << "\n" << text;
            // Trailing blanks are cut before comparing. The number equals the page's place in the
            // file, so title, contents and blank pages are counted though they show none.
            EXPECT_EQ(folios[0].substr(0, folios[0].find_last_not_of(" \n") + 1), std::to_string(page)) << numbers;
        }
    }
}

}  // namespace
}  // namespace pagora::exporting
