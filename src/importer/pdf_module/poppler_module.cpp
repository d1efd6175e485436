// The PDF reader module: the document's pages and their runs of text through poppler.
#include <memory>
#include <string>
#include <vector>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "importer/pdf_module/pdf_module.h"

namespace {

void ignore_poppler_messages(const std::string&, void*) {}

void* open_document(const char* path, int* opened) {
    poppler::set_debug_error_function(ignore_poppler_messages, nullptr);
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    if (!document) {
        *opened = pagora_pdf_unreadable;
        return nullptr;
    }
    if (document->is_locked()) {
        *opened = pagora_pdf_locked;
        return nullptr;
    }
    *opened = pagora_pdf_opened;
    return document.release();
}

int page_count(void* document) { return static_cast<poppler::document*>(document)->pages(); }

int page_boxes(void* document, int index, void (*on_box)(void* user, const PagoraPdfBox* box), void* user) {
    std::unique_ptr<poppler::page> page(static_cast<poppler::document*>(document)->create_page(index));
    if (!page) return 0;
    std::vector<poppler::text_box> boxes = page->text_list(poppler::page::text_list_include_font);
    for (const poppler::text_box& box : boxes) {
        poppler::byte_array text = box.text().to_utf8();
        std::string font = box.get_font_name();
        poppler::rectf bounds = box.bbox();
        PagoraPdfBox out{text.data(), text.size(), font.data(), font.size(), box.get_font_size(),
                         bounds.x(), bounds.y(), bounds.width()};
        on_box(user, &out);
    }
    return 1;
}

void close_document(void* document) { delete static_cast<poppler::document*>(document); }

constexpr PagoraPdfModule module{open_document, page_count, page_boxes, close_document};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PagoraPdfModule* pagora_pdf_module() { return &module; }
