// The PDF reader module: the document's pages and their words through poppler's text device.
#include <memory>
#include <optional>
#include <string>

#include <Error.h>
#include <GlobalParams.h>
#include <goo/GooString.h>
#include <PDFDoc.h>
#include <TextOutputDev.h>

#include "importer/pdf_module/pdf_module.h"

namespace {

void ignore_poppler_messages(ErrorCategory, Goffset, const char*) {}

/// Poppler's process-wide parameters, made by the first document and kept for the process; the
/// initialisation of a function's static is the lock that keeps two threads from making them twice.
void ensure_global_params() {
    static const GlobalParamsIniter params(ignore_poppler_messages);
}

/// The word's characters as UTF-8, as far as the library's own conversion of a word reads them: it
/// ends at a NUL or a surrogate code point and leaves out values past U+10FFFF.
void word_utf8(const TextWord& word, std::string& out) {
    out.clear();
    int length = word.getLength();
    out.reserve(static_cast<std::size_t>(length));
    for (int index = 0; index < length; ++index) {
        Unicode unit = *word.getChar(index);
        if (unit == 0 || (unit >= 0xD800 && unit < 0xE000)) return;
        if (unit < 0x80) {
            out += static_cast<char>(unit);
            continue;
        }
        if (unit > 0x10FFFF) continue;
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
}

void* open_document(const char* path, int* opened) {
    ensure_global_params();
    // Empty owner and user passwords: a document locked with an empty password opens.
    auto document = std::make_unique<PDFDoc>(std::make_unique<GooString>(path), std::optional<GooString>(GooString()),
                                             std::optional<GooString>(GooString()));
    if (!document->isOk()) {
        *opened = document->getErrorCode() == errEncrypted ? pagora_pdf_locked : pagora_pdf_unreadable;
        return nullptr;
    }
    *opened = pagora_pdf_opened;
    return document.release();
}

int page_count(void* document) { return static_cast<PDFDoc*>(document)->getNumPages(); }

/// A document's pages are read by one thread at a time: they share its cross-reference table.
int page_boxes(void* handle, int index, void (*on_box)(void* user, const PagoraPdfBox* box), void* user) {
    auto* document = static_cast<PDFDoc*>(handle);
    if (index < 0 || index >= document->getNumPages() || !document->getCatalog()->getPage(index + 1)) return 0;
    // Words in reading order, the page unrotated at 72 dpi.
    TextOutputDev device(nullptr, false, 0, false, false);
    document->displayPageSlice(&device, index + 1, 72, 72, 0, false, false, false, -1, -1, -1, -1);
    std::unique_ptr<TextWordList> words = device.makeWordList();
    if (!words) return 1;
    std::string text;
    int count = words->getLength();
    for (int word_index = 0; word_index < count; ++word_index) {
        const TextWord& word = *words->get(word_index);
        word_utf8(word, text);
        // A word is named after the font of its first character.
        const GooString* font = word.getLength() > 0 ? word.getFontName(0) : nullptr;
        double x_min, y_min, x_max, y_max;
        word.getBBox(&x_min, &y_min, &x_max, &y_max);
        PagoraPdfBox out{text.data(),
                         text.size(),
                         font ? font->c_str() : "",
                         font ? static_cast<std::size_t>(font->getLength()) : 0,
                         word.getFontSize(),
                         x_min,
                         y_min,
                         x_max - x_min};
        on_box(user, &out);
    }
    return 1;
}

void close_document(void* document) { delete static_cast<PDFDoc*>(document); }

constexpr PagoraPdfModule module{open_document, page_count, page_boxes, close_document};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PagoraPdfModule* pagora_pdf_module() { return &module; }
