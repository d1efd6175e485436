/*
 * Turns sample content and settings into a real PDF through the generate_pdf command, writes the
 * bytes to a scratch folder and reads them back with command line tools. SetUp must have run
 * first, since it makes the folder and registers the command that export_pdf calls. Each export
 * replaces last_uncovered, so a test has to read it before the next one.
 */
#include "export/pdf_export_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/app_error.h"
#include "database/project_layout.h"
#include "export/export_registration.h"
#include "export/typst_engine.h"
#include "json/record.h"
#include "support/command_calls.h"

using pagora::db::new_uuid;

namespace pagora::exporting {

namespace fs = std::filesystem;

ExportSettings settings_for(const std::string& family) {
    ExportSettings s = export_settings_default();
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

// Returns an empty string when the pipe cannot be opened and drops the exit status, so a missing
// tool shows up as text not found in the caller's checks.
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

void PdfExport::SetUp() {
    // A skip here returns before folder is set, and GoogleTest still runs TearDown, which is why
    // that one tests for an empty path.
    if (!typst_engine_available()) GTEST_SKIP() << "the typesetting engine is not built (scripts/setup.d/30-typst)";
    if (!fs::is_directory(export_fonts_dir())) GTEST_SKIP() << "the export fonts are not made (scripts/setup.d/31-export-fonts)";
    folder = fs::temp_directory_path() / ("pagora-pdf-" + new_uuid());
    fs::create_directories(folder);
    register_export_commands(calls.registry);
}

void PdfExport::TearDown() {
    if (!folder.empty()) fs::remove_all(folder);
}

std::pair<std::string, std::string> PdfExport::text_and_fonts(const ExportSettings& settings, const std::string& name,
                                                   const ExportBookContent& content) {
    // The path goes into the shell commands in single quotes, so name must not hold one. Reusing a
    // name within a test overwrites the earlier PDF.
    fs::path pdf = export_pdf(settings, name, content);
    return {run_tool("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null"),
            run_tool("pdffonts '" + pdf.string() + "' 2>/dev/null")};
}

fs::path PdfExport::export_pdf(const ExportSettings& settings, const std::string& name, const ExportBookContent& content) {
    pagora::testing::Answer answer = calls.call(
        "generate_pdf", {{"content", json::to_json(content)}, {"settings", json::to_json(settings)}});
    EXPECT_TRUE(answer.ok) << answer.message();
    std::string written = json::dump(answer.value);
    // 37, 80, 68 and 70 are the bytes of %PDF, the signature a PDF opens with; the dump shows the
    // binary value as numbers.
    EXPECT_TRUE(written.starts_with("{\"pdf\":[37,80,68,70,")) << written.substr(0, 40);
    // A missing key gives an empty array, the same as an answer with nothing uncovered.
    last_uncovered = answer.value.value("uncoveredCharacters", json::Json::array());
    fs::path pdf = folder / (name + ".pdf");
    std::ofstream out(pdf, std::ios::binary);
    const auto& bytes = answer.value.at("pdf").get_binary();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return pdf;
}

}  // namespace pagora::exporting
