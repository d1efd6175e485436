/*
 * Hands the export commands to the registry in two sets. The regular set only forwards to the
 * registration function of each area, while the markup command is built here and has to be
 * registered by a call of its own.
 */
#include "export/export_registration.h"

#include "export/book_content.h"
#include "export/epub_export.h"
#include "export/export_choices.h"
#include "export/export_files.h"
#include "export/pdf_export.h"
#include "export/preview.h"
#include "export/typst_markup.h"

namespace pagora::exporting {

void register_export_commands(ipc::Registry& registry) {
    register_book_content_commands(registry);
    register_pdf_commands(registry);
    register_export_choice_commands(registry);
    register_export_file_commands(registry);
    register_preview_commands(registry);
    register_epub_commands(registry);
}

void register_export_dev_commands(ipc::Registry& registry) {
    // Returns the generated markup as it is, with no typesetting run and no coverage report.
    registry.add(ipc::command("dev_typst_markup", ipc::RunMode::within_call, {"content", "settings"},
                              [](const ExportBookContent& content, const ExportSettings& settings) {
                                  return generate_typst_markup(content, settings);
                              }));
}

}  // namespace pagora::exporting
