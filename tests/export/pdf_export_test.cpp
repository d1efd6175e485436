/*
 * Tests the whole way from a book and its settings to a finished PDF, and the engine and font
 * functions under it. The fixture registers the export commands, calls generate_pdf, writes the
 * answered bytes to a scratch folder and has command line tools read them back, so the checks see
 * the printed result and not the markup. Tests on PdfExport are skipped without the engine or the
 * export fonts; the EngineFaults tests run without both. Logging and the PAGORA_TYPST variable
 * belong to the whole process, so the tests that change them must put them back.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "base/app_error.h"
#include "base/logging.h"
#include "database/project_layout.h"
#include "export/export_registration.h"
#include "export/font_coverage.h"
#include "export/pdf_export.h"
#include "export/preview.h"
#include "export/typst_engine.h"
#include "export/typst_markup.h"
#include "json/record.h"
#include "support/command_calls.h"

using pagora::db::new_uuid;

namespace pagora::exporting {
namespace {

namespace fs = std::filesystem;

// Gives a fixed page layout in the wanted family, which the tests then change field by field.
// Fields not set here keep the record's defaults; tests for drop caps or a contents page switch
// those on themselves.
ExportSettings settings_for(const std::string& family) {
    ExportSettings s;
    s.pageWidth = 6;
    s.pageHeight = 9;
    s.marginTop = s.marginBottom = 0.75;
    s.marginInside = 0.8;
    s.marginOutside = 0.6;
    s.fontFamily = family;
    s.fontSize = 11;
    s.lineSpacing = 1.3;
    s.firstLineIndent = 0.3;
    s.paragraphStyle = "indented";
    s.chapterAlignment = "center";
    s.chapterStartOn = "next-page";
    s.sceneBreakText = "* * *";
    s.sceneBreakSpacing = "normal";
    s.includeTitlePage = true;
    s.authorName = "Ada Writer";
    s.pageNumbers = "bottom-center";
    return s;
}

// Holds text that Typst would read as markup if it went in unescaped: a bracket ends a content
// block, two slashes start a comment, a hash starts code, stars make bold, and a line opening with
// an equals sign or 1. becomes a heading or a list item. The entities must come out as characters,
// 8217 as U+2019, and the last paragraph has no closing tag yet must still print.
ExportBookContent tricky_book() {
    return {"The Glass Tide", {
        {"Front", "front_matter", {{"Dedication", "<p>For &lt;tag&gt; readers</p>", "dedication"}}},
        {"]//x #y", "regular", {{"Scene 1", "<p>It was late &#8217;twas a // b and *stars*.</p><p>= Not a heading</p>", "none"},
                                 {"Scene 2", "<p>Second scene here</p><p>1. not a list</p>", "none"}}},
        {"The Harbour", "regular", {{"Scene 1", "<p>Unclosed harbour paragraph", "none"}}},
    }};
}

// Reads the pipe in pieces of up to 4096 bytes until fread gives none, so longer output is kept
// whole. A pipe that cannot be opened gives an empty string and the exit status is dropped, so
// callers must look for expected text and not take silence as success.
std::string run_tool(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, read);
    pclose(pipe);
    return out;
}

// Removes only the space character; line breaks stay, so a phrase split over two lines still does
// not match.
std::string without_spaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

class PdfExport : public ::testing::Test {
protected:
    void SetUp() override {
        // Both checks come before the folder is named. GTEST_SKIP returns from SetUp and the test
        // body is not run, yet TearDown is, and it finds folder still empty.
        if (!typst_engine_available()) GTEST_SKIP() << "the typesetting engine is not built (scripts/setup.d/30-typst)";
        if (!fs::is_directory(export_fonts_dir())) GTEST_SKIP() << "the export fonts are not made (scripts/setup.d/31-export-fonts)";
        folder = fs::temp_directory_path() / ("pagora-pdf-" + new_uuid());
        fs::create_directories(folder);
        register_export_commands(calls.registry);
    }
    void TearDown() override {
        if (!folder.empty()) fs::remove_all(folder);
    }
    /// The PDF's text and font list, from the command's byte array answer.
    std::pair<std::string, std::string> text_and_fonts(const ExportSettings& settings, const std::string& name,
                                                       const ExportBookContent& content = tricky_book()) {
        fs::path pdf = export_pdf(settings, name, content);
        // Errors of the tools go to /dev/null, so a tool that is not installed gives empty strings
        // here. The path is quoted for the shell, so name must hold no single quote.
        return {run_tool("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null"),
                run_tool("pdffonts '" + pdf.string() + "' 2>/dev/null")};
    }
    /// The PDF that `generate_pdf` answers, written to a file.
    fs::path export_pdf(const ExportSettings& settings, const std::string& name, const ExportBookContent& content) {
        pagora::testing::Answer answer = calls.call(
            "generate_pdf", {{"content", json::to_json(content)}, {"settings", json::to_json(settings)}});
        // An ASSERT macro cannot stand in a function that returns a value, so a failed call is
        // only recorded here and the lines below still work on its answer.
        EXPECT_TRUE(answer.ok) << answer.message();
        std::string written = json::dump(answer.value);
        // Dumped as text, the binary value is a list of numbers, and 37, 80, 68, 70 spell %PDF,
        // the opening of a PDF file.
        EXPECT_TRUE(written.starts_with("[37,80,68,70,")) << written.substr(0, 40);
        fs::path pdf = folder / (name + ".pdf");
        std::ofstream out(pdf, std::ios::binary);
        const auto& bytes = answer.value.get_binary();
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return pdf;
    }
    fs::path folder;
    pagora::testing::CommandCalls calls;
};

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
    // Counts the font rows, since a listing that came back empty would pass the loop without one
    // check.
    int listed = 0;
    while (std::getline(lines, line)) {
        // pdffonts starts with a row of headings and a row of dashes; neither names a font.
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
    // The last string lacks its U: the drop cap is set as a letter of its own, so the extractor
    // does not join it to the word.
    for (const char* expected : {"Contents", "]//x #y", "The Harbour", "a // b and *stars*.", "Second scene here",
                                 "nclosed harbour paragraph"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in\n" << text;
    }
    EXPECT_NE(without_spaces(text).find("CHAPTERONE"), std::string::npos) << text;
    EXPECT_NE(without_spaces(text).find("CHAPTERTWO"), std::string::npos) << text;
}

// Lines of four scripts; the Greek and Cyrillic letters have shapes of their own (none is drawn like a
// Latin letter), so every distinct character needs a distinct glyph.
const std::vector<std::string> script_lines{"日本語の文章です", "ψλφδ ξηθ", "жщюя фыль", "Zażółć gęślą jaźń"};

ExportBookContent book_of_scripts() {
    std::string html;
    for (const std::string& line : script_lines) html += "<p>" + line + "</p>";
    return {"Scripts", {{"Harbour", "regular", {{"Scene 1", html, "none"}}}}};
}

// Collects the ids of the symbol definitions in the SVG, where Typst defines a glyph's shape once
// and refers to it at each use. The uses do not match the pattern, so a letter printed ten times
// counts once.
std::set<std::string> distinct_glyphs(const std::string& svg) {
    std::set<std::string> ids;
    static const std::regex symbol("<symbol id=\"([^\"]+)\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), symbol), end; it != end; ++it) ids.insert((*it)[1]);
    return ids;
}

// Decodes the UTF-8 by hand and counts the distinct code points, spaces left out as they draw
// nothing. The input must be well-formed, since neither the length nor the following bytes are
// checked.
std::size_t distinct_characters(const std::vector<std::string>& texts) {
    std::set<char32_t> seen;
    for (const std::string& text : texts) {
        for (std::size_t index = 0; index < text.size();) {
            // Goes through unsigned char because a plain char may be signed, and then bytes from
            // 0x80 up would be negative and pass for ASCII.
            unsigned char lead = static_cast<unsigned char>(text[index]);
            std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // The shift keeps just the payload bits of the lead byte: ż is C5 BC, length 2, so the
            // mask is 0x1F and leaves 5, and the next byte makes 5 * 64 + 0x3C = 0x17C.
            char32_t c = lead < 0x80 ? lead : lead & (0x3F >> (length - 1));
            for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[index + k]) & 0x3F);
            if (c != ' ') seen.insert(c);
            index += length;
        }
    }
    return seen.size();
}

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
        // The chapter name is on the page too. Its H, r, b, o and u are new and its a is not, so
        // the 37 distinct characters of the script lines become 42.
        shown.push_back("Harbour");
        EXPECT_GE(distinct_glyphs(pages[0]).size(), distinct_characters(shown)) << c.family;
    }
}

TEST_F(PdfExport, StrongTextIsSetInTheBoldFace) {
    // One run of text for each style, so each family must bring faces of its own for regular,
    // bold, italic and bold italic into the PDF.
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
                // Leading spaces and a form feed, which pdftotext puts between pages, are cut so
                // that the stored string starts with a digit.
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
            // Drops trailing blanks, so a folio read as 3 followed by spaces compares equal to
            // page 3. The title and contents pages count towards the number.
            EXPECT_EQ(folios[0].substr(0, folios[0].find_last_not_of(" \n") + 1), std::to_string(page)) << numbers;
        }
    }
}

TEST_F(PdfExport, CharactersNoFaceSetsAreNamedInTheLog) {
    std::vector<std::string> warnings;
    fs::path log = folder / "pagora.log";
    // The callback holds a reference to warnings, so silence must come before this test can
    // return. The log file itself lies in folder, which TearDown removes.
    logging::start_logging(log, [&](const std::string& message, int level) {
        if (level == 4) warnings.push_back(message);
    });
    // Devanagari and Arabic are in no export face; the Japanese, Greek and Polish are.
    ExportBookContent content{"Mixed", {{"One", "regular", {{"", "<p>日本 λ ż देव ب</p>", "none"}}}}};
    ExportSettings settings = settings_for("EB Garamond");
    export_pdf(settings, "mixed", content);
    logging::silence();
    ASSERT_EQ(warnings.size(), 1u);
    // Three Devanagari code points and one Arabic letter make 4; the vowel sign U+0947 counts by
    // itself though it is drawn on the letter before it.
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
    // U+3002, the ideographic full stop, is enough to need the CJK faces; accented Latin, Greek
    // and Cyrillic letters are not.
    EXPECT_TRUE(needs_cjk_faces("plain \u00e9 \u3002"));
    EXPECT_FALSE(needs_cjk_faces("plain \u00e9 \u03bb \u0436"));
}

TEST_F(PdfExport, BrokenMarkupGivesTheEngineErrors) {
    try {
        compile_typst_document("#par([unclosed");
        FAIL() << "compiled";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::invalid);
        EXPECT_TRUE(error.detail().starts_with("Typst compilation failed: ")) << error.detail();
        EXPECT_NE(error.detail().find("error"), std::string::npos) << error.detail();
    }
}

TEST_F(PdfExport, PagesRenderAsStandaloneSvgDocuments) {
    TypstDocument document = compile_typst_document("#set page(width: 3in, height: 3in)\nOne\n#pagebreak()\nTwo\n#pagebreak()\nThree");
    std::vector<std::string> pages = document.page_svgs(2);
    ASSERT_EQ(pages.size(), 2u);
    for (const std::string& page : pages) {
        EXPECT_TRUE(page.starts_with("<svg")) << page.substr(0, 80);
        // A page has to declare its own namespaces, since an XML parser given the page alone
        // rejects an undeclared prefix.
        EXPECT_NE(page.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
        EXPECT_NE(page.find("xmlns:xlink="), std::string::npos);
        EXPECT_NE(page.find("xmlns:h5="), std::string::npos);
    }
    EXPECT_EQ(document.page_svgs(8).size(), 3u);
}

TEST(EngineFaults, FaultTextsMapToTheAuthorsMessages) {
    struct Case {
        EngineStep step;
        std::optional<std::string> text;
        std::string message;
    };
    // The first two texts have both the word glyphs and the out of range wording and get the
    // missing glyph message; the third and fourth have one each and keep their text behind the
    // step's prefix.
    std::vector<Case> cases{
        {EngineStep::compile, "5 glyphs fell out of range of the font", missing_glyph_message},
        {EngineStep::pdf, "glyphs: index fell out of range", missing_glyph_message},
        {EngineStep::svg, "the glyphs are gone", "SVG rendering failed unexpectedly: the glyphs are gone"},
        {EngineStep::compile, "index fell out of range", "Typst rendering failed unexpectedly: index fell out of range"},
        {EngineStep::pdf, std::nullopt, "PDF generation failed unexpectedly: unknown error"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine_fault_message(c.step, c.text), c.message) << c.text.value_or("none");
}

TEST(EngineFaults, AnEngineThatCrashesIsCaughtByTheGuard) {
    fs::path folder = fs::temp_directory_path() / ("pagora-fake-engine-" + new_uuid());
    fs::create_directories(folder);
    auto engine_saying = [&](const std::string& name, const std::string& message) {
        fs::path script = folder / name;
        // The temporary stream closes at the end of the statement, so the script is complete
        // before it is run. 101 is the exit status of a Rust program that panicked.
        std::ofstream(script) << "#!/bin/sh\nprintf '" << message << "' >&2\nexit 101\n";
        fs::permissions(script, fs::perms::owner_all);
        return script;
    };
    struct Case {
        std::string panic;
        std::string message;
    };
    // The expected detail is the line after the panic's location; the location and the backtrace
    // note are left out, and no output at all gives unknown error.
    std::vector<Case> cases{
        {"thread \\047main\\047 panicked at src/font.rs:10:5:\\n3 glyphs fell out of range\\nnote: run with RUST_BACKTRACE=1\\n",
         missing_glyph_message},
        {"thread \\047main\\047 panicked at src/layout.rs:1:1:\\nboom\\n", "Typst rendering failed unexpectedly: boom"},
        {"", "Typst rendering failed unexpectedly: unknown error"},
    };
    const char* previous = std::getenv("PAGORA_TYPST");
    std::string saved = previous ? previous : "";
    int index = 0;
    for (const Case& c : cases) {
        setenv("PAGORA_TYPST", engine_saying("engine" + std::to_string(index++), c.panic).c_str(), 1);
        try {
            compile_typst_document("Hello");
            // Not FAIL, which would return before the variable is restored and the folder removed.
            ADD_FAILURE() << "no fault for " << c.panic;
        } catch (const AppError& error) {
            EXPECT_EQ(error.detail(), c.message);
        }
    }
    // A variable that was not set has to be unset again, as an empty value is not the same thing.
    if (previous) setenv("PAGORA_TYPST", saved.c_str(), 1);
    else unsetenv("PAGORA_TYPST");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pagora::exporting
