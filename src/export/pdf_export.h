/// The PDF of a book: its markup compiled by the typesetting engine and written out as bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "export/export_records.h"
#include "ipc/command.h"

namespace pagora::exporting {

/// The PDF file's bytes; failures are "invalid" AppErrors with the engine's texts.
std::vector<std::uint8_t> generate_pdf(const ExportBookContent& content, const ExportSettings& settings);

void register_pdf_commands(ipc::Registry& registry);

}  // namespace pagora::exporting
