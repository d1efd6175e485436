#include "export/pdf_export.h"

#include <utility>

#include "base/logging.h"
#include "export/typst_engine.h"
#include "export/typst_markup.h"
#include "json/byte_array.h"

namespace pagora::exporting {

std::vector<std::uint8_t> generate_pdf(const ExportBookContent& content, const ExportSettings& settings) {
    std::string markup = generate_typst_markup(content, settings);
    TypstDocument document = compile_typst_document(markup);
    return document.pdf();
}

void register_pdf_commands(ipc::Registry& registry) {
    registry.add(ipc::command("generate_pdf", ipc::RunMode::within_call, {"content", "settings"},
                              [](const ExportBookContent& content, const ExportSettings& settings) {
                                  // Written by the JSON writer as an array of byte values.
                                  return json::byte_array(generate_pdf(content, settings));
                              }));
}

}  // namespace pagora::exporting
