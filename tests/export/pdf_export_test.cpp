#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/app_error.h"
#include "database/project_layout.h"
#include "export/export_registration.h"
#include "export/pdf_export.h"
#include "export/typst_engine.h"
#include "json/record.h"
#include "support/command_calls.h"

namespace pagora::exporting {
namespace {

namespace fs = std::filesystem;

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

ExportBookContent tricky_book() {
    return {"The Glass Tide", {
        {"Front", "front_matter", {{"Dedication", "<p>For &lt;tag&gt; readers</p>", "dedication"}}},
        {"]//x #y", "regular", {{"Scene 1", "<p>It was late &#8217;twas a // b and *stars*.</p><p>= Not a heading</p>", "none"},
                                 {"Scene 2", "<p>Second scene here</p><p>1. not a list</p>", "none"}}},
        {"The Harbour", "regular", {{"Scene 1", "<p>Unclosed harbour paragraph", "none"}}},
    }};
}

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

std::string without_spaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

class PdfExport : public ::testing::Test {
protected:
    void SetUp() override {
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
    std::pair<std::string, std::string> text_and_fonts(const ExportSettings& settings, const std::string& name) {
        pagora::testing::Answer answer = calls.call(
            "generate_pdf", {{"content", json::to_json(tricky_book())}, {"settings", json::to_json(settings)}});
        EXPECT_TRUE(answer.ok) << answer.message();
        std::string written = json::dump(answer.value);
        EXPECT_TRUE(written.starts_with("[37,80,68,70,")) << written.substr(0, 40);
        fs::path pdf = folder / (name + ".pdf");
        std::ofstream out(pdf, std::ios::binary);
        const auto& bytes = answer.value.get_binary();
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return {run_tool("pdftotext -layout '" + pdf.string() + "' -"), run_tool("pdffonts '" + pdf.string() + "'")};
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
    std::string saved = previous ? previous : "";
    int index = 0;
    for (const Case& c : cases) {
        setenv("PAGORA_TYPST", engine_saying("engine" + std::to_string(index++), c.panic).c_str(), 1);
        try {
            compile_typst_document("Hello");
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
