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

/// The UTF-8 of a box's text, as `ustring::to_utf8` gives it, without opening a converter for every
/// word; answers false on an unpaired surrogate, which is left to the library.
bool append_utf8(const poppler::ustring& text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        char32_t unit = text[index];
        if (unit < 0x80) {
            out += static_cast<char>(unit);
            continue;
        }
        if (unit >= 0xD800 && unit < 0xE000) {
            if (unit >= 0xDC00 || index + 1 == text.size()) return false;
            char32_t low = text[index + 1];
            if (low < 0xDC00 || low >= 0xE000) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            ++index;
        }
        if (unit < 0x800) {
            out += static_cast<char>(0xC0 | (unit >> 6));
        } else if (unit < 0x10000) {
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (unit >> 18));
            out += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
    return true;
}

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
    std::string text;
    for (const poppler::text_box& box : boxes) {
        poppler::ustring units = box.text();
        if (!append_utf8(units, text)) {
            poppler::byte_array bytes = units.to_utf8();
            text.assign(bytes.data(), bytes.size());
        }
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
