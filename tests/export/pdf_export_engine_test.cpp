/*
 * Checks how failures and rendered pages of the Typst engine reach the rest of the program. The
 * tests on the PdfExport fixture compile real markup and are skipped when the engine or its fonts
 * are missing. The EngineFaults tests need neither: one maps fault texts to messages, the other
 * puts shell scripts in place of the engine through PAGORA_TYPST. Failures arrive as AppError and
 * the tests compare its detail text, so a changed wording breaks them.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/app_error.h"
#include "database/project_layout.h"
#include "export/typst_engine.h"
#include "export/typst_markup.h"
#include "json/record.h"
#include "support/command_calls.h"
#include "export/pdf_export_fixture.h"

using pagora::db::new_uuid;

namespace pagora::exporting {
namespace {

namespace fs = std::filesystem;

TEST_F(PdfExport, BrokenMarkupGivesTheEngineErrors) {
    try {
        compile_typst_document("#par([unclosed");
        FAIL() << "compiled";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::invalid);
        EXPECT_TRUE(error.detail().starts_with("Typst compilation failed: ")) << error.detail();
        EXPECT_NE(error.detail().find("error"), std::string::npos) << error.detail();
    }
    // With the book's places the author reads the chapter and scene, not the markup's line.
    const std::string markup = "= One\nFine text.\n\n= Two\nStill fine.\n\nA #emph[broken\n\nmore\n";
    // Each place holds an offset into the markup with the chapter and scene it belongs to. The
    // bracket after #emph opens at offset 44, past the last place at 25, so both compile paths
    // must name Two and Harbour.
    const std::vector<MarkupPlace> places{{0, "One", ""}, {6, "One", "Opening"}, {19, "Two", ""}, {25, "Two", "Harbour"}};
    for (bool pages : {false, true}) {
        try {
            if (pages) compile_typst_svg_pages(markup, 1, places);
            else compile_typst_document(markup, places);
            FAIL() << "compiled";
        } catch (const AppError& error) {
            EXPECT_EQ(error.detail(), "Typst compilation failed: unclosed delimiter (chapter \"Two\", scene \"Harbour\")");
        }
    }
}

TEST_F(PdfExport, PagesRenderAsStandaloneSvgDocuments) {
    TypstDocument document = compile_typst_document("#set page(width: 3in, height: 3in)\nOne\n#pagebreak()\nTwo\n#pagebreak()\nThree");
    std::vector<std::string> pages = document.page_svgs(2);
    ASSERT_EQ(pages.size(), 2u);
    for (const std::string& page : pages) {
        EXPECT_TRUE(page.starts_with("<svg")) << page.substr(0, 80);
        EXPECT_NE(page.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
        EXPECT_NE(page.find("xmlns:xlink="), std::string::npos);
        EXPECT_NE(page.find("xmlns:h5="), std::string::npos);
    }
    // The argument is an upper limit: 2 gave two of the three pages above, and 8 gives the three
    // there are.
    EXPECT_EQ(document.page_svgs(8).size(), 3u);
}

TEST(EngineFaults, FaultTextsMapToTheAuthorsMessages) {
    struct Case {
        EngineStep step;
        std::optional<std::string> text;
        std::string message;
    };
    // The missing glyph message needs both a mention of glyphs and the out of range wording. With
    // one of them alone, the raw text is kept behind the prefix of its step.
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
        // The panic text is printf's format inside single quotes, so its own quotes are written as
        // octal 047 and its line ends as escapes, which printf turns into characters.
        std::ofstream(script) << "#!/bin/sh\nprintf '" << message << "' >&2\nexit 101\n";
        fs::permissions(script, fs::perms::owner_all);
        return script;
    };
    struct Case {
        std::string panic;
        std::string message;
    };
    std::vector<Case> cases{
        {"thread \\047main\\047 panicked at src/font.rs:10:5:\\n3 glyphs fell out of range\\nnote: run with RUST_BACKTRACE=1\\n",
         missing_glyph_message},
        {"thread \\047main\\047 panicked at src/layout.rs:1:1:\\nboom\\n", "Typst rendering failed unexpectedly: boom"},
        {"", "Typst rendering failed unexpectedly: unknown error"},
    };
    const char* previous = std::getenv("PAGORA_TYPST");
    // Copied because setenv may invalidate the pointer from getenv; afterwards previous only tells
    // whether the variable was set.
    std::string saved = previous ? previous : "";
    int index = 0;
    for (const Case& c : cases) {
        setenv("PAGORA_TYPST", engine_saying("engine" + std::to_string(index++), c.panic).c_str(), 1);
        try {
            compile_typst_document("Hello");
            // ADD_FAILURE lets the loop go on, where FAIL would return and leave the variable and
            // the folder behind.
            ADD_FAILURE() << "no fault for " << c.panic;
        } catch (const AppError& error) {
            EXPECT_EQ(error.detail(), c.message);
        }
    }
    if (previous) setenv("PAGORA_TYPST", saved.c_str(), 1);
    else unsetenv("PAGORA_TYPST");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pagora::exporting
