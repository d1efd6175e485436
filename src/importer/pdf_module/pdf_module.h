/// The interface of the PDF reader module, a library beside the executable that alone links the PDF
/// library: plain C types only, so the module and the program share nothing else.
#pragma once

#include <cstddef>

extern "C" {

/// One run of text on a page, as the PDF library lays it out; the texts are UTF-8 as given.
struct PagoraPdfBox {
    const char* text;
    std::size_t text_length;
    const char* font_name;
    std::size_t font_name_length;
    double font_size;
    double x;
    double y;
    double width;
};

enum PagoraPdfOpened { pagora_pdf_opened = 0, pagora_pdf_unreadable = 1, pagora_pdf_locked = 2 };

struct PagoraPdfModule {
    /// The document at `path`, or nullptr with `opened` saying why; a locked one is opened and closed.
    void* (*open)(const char* path, int* opened);
    int (*pages)(void* document);
    /// Calls `on_box` for each run of text of page `index`; answers 0 when the page cannot be made.
    int (*page_boxes)(void* document, int index, void (*on_box)(void* user, const PagoraPdfBox* box), void* user);
    void (*close)(void* document);
};

/// The module's one entry point.
const PagoraPdfModule* pagora_pdf_module();
}

inline constexpr const char* pagora_pdf_module_file = "libpagora_pdf.so";
inline constexpr const char* pagora_pdf_module_entry = "pagora_pdf_module";
