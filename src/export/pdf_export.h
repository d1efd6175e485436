/// The PDF of a book: its markup compiled by the typesetting engine and written out as bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "export/export_records.h"
#include "export/typst_engine.h"
#include "ipc/command.h"
#include "json/record_fwd.h"

namespace pagora::exporting {

struct BookPdf {
    std::vector<std::uint8_t> bytes;
    /// What prints as empty boxes, by chapter.
    std::vector<UncoveredCharacters> uncovered;
};

/// The PDF file's bytes and the characters no face sets; failures are "invalid" AppErrors with the
/// engine's texts, its errors told by chapter and scene.
BookPdf generate_pdf(const ExportBookContent& content, const ExportSettings& settings);

/// [{"chapter", "characters"}] with the characters as "U+1F9FF '🧿', …".
json::Json uncovered_characters_json(const std::vector<UncoveredCharacters>& uncovered);

void register_pdf_commands(ipc::Registry& registry);

}  // namespace pagora::exporting
