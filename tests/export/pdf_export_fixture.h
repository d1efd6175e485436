/// Book settings for the export tests, a tricky book for the PDF export, and a scratch folder for the PDFs it writes.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "export/export_records.h"
#include "json/record.h"
#include "support/command_calls.h"

namespace pagora::exporting {

/// The export tests' settings: a 6 × 9 in book page in `family` with a title page, indents and folios.
ExportSettings settings_for(const std::string& family);

/// A book whose chapter names and prose hold markup characters, entities and an unclosed paragraph.
ExportBookContent tricky_book();

/// What `command` writes to its standard output.
std::string run_tool(const std::string& command);

std::string without_spaces(std::string text);

class PdfExport : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    /// The PDF's text and font list, from the bytes of the command's answer.
    std::pair<std::string, std::string> text_and_fonts(const ExportSettings& settings, const std::string& name,
                                                       const ExportBookContent& content = tricky_book());
    /// The PDF that `generate_pdf` answers, written to a file.
    std::filesystem::path export_pdf(const ExportSettings& settings, const std::string& name, const ExportBookContent& content);
    std::filesystem::path folder;
    pagora::testing::CommandCalls calls;
    /// The "uncoveredCharacters" of the last answer of `generate_pdf`.
    json::Json last_uncovered;
};

}  // namespace pagora::exporting
