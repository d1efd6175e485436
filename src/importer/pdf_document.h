/// A PDF's pages and their runs of text, read through the PDF reader module, which is loaded from the
/// executable's folder when the first PDF is read: no other command maps the PDF library.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "importer/pdf_module/pdf_module.h"

namespace pagora::importer {

struct PdfBox {
    std::string text;       ///< as the PDF library gives it, not checked
    std::string font_name;  ///< likewise
    double font_size = 0;
    double x = 0;
    double y = 0;
    double width = 0;
};

class PdfDocument {
public:
    enum class Opened { ok, unreadable, locked, no_module };

    /// Opens the document; `opened` says how, and `failure` the loader's reason when the module is missing.
    PdfDocument(const std::string& path, Opened& opened, std::string& failure);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int pages() const;
    /// The runs of text of page `index`, or nothing when the page cannot be made.
    std::optional<std::vector<PdfBox>> page_boxes(int index) const;

private:
    const PagoraPdfModule* module_ = nullptr;
    void* document_ = nullptr;
};

}  // namespace pagora::importer
