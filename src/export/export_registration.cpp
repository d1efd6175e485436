#include "export/export_registration.h"

#include "export/book_content.h"
#include "export/pdf_export.h"

namespace pagora::exporting {

void register_export_commands(ipc::Registry& registry) {
    register_book_content_commands(registry);
    register_pdf_commands(registry);
}

}  // namespace pagora::exporting
