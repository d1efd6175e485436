#include <filesystem>
#include <memory>
#include <unordered_map>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "importer/document_readers.h"
#include "text/utf8_text.h"

namespace pagora::importer::readers {

namespace {

namespace fs = std::filesystem;

std::string to_utf8(const poppler::ustring& text) {
    poppler::byte_array bytes = text.to_utf8();
    return lossy_utf8(std::string_view(bytes.data(), bytes.size()));
}

void ignore_poppler_messages(const std::string&, void*) {}

}  // namespace

DocumentText read_pdf(const std::string& path) {
    poppler::set_debug_error_function(ignore_poppler_messages, nullptr);
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    if (!document) {
        std::error_code error;
        if (!fs::exists(path, error)) return {{}, "Failed to open PDF: No such file or directory (os error 2)"};
        return {{}, "Failed to open PDF: the file is not a readable PDF document"};
    }
    if (document->is_locked()) return {{}, "Failed to open PDF: the document is encrypted"};
    int pages = document->pages();
    if (pages < 0) return {{}, "Failed to get page count: the page count is negative"};
    if (pages == 0) return {{}, "PDF has no pages"};
    const auto page_count = static_cast<std::size_t>(pages);
    std::vector<std::vector<PdfSpan>> page_spans(page_count);
    std::unordered_map<std::string, int> font_weights;
    for (int index = 0; index < pages; ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page) continue;  // neither spans nor plain text
        std::vector<poppler::text_box> boxes = page->text_list(poppler::page::text_list_include_font);
        std::vector<PdfSpan> spans;
        spans.reserve(boxes.size());
        for (const poppler::text_box& box : boxes) {
            PdfSpan span;
            span.text = to_utf8(box.text());
            span.font_name = lossy_utf8(box.get_font_name());
            span.font_size = box.get_font_size();
            auto known = font_weights.find(span.font_name);
            if (known == font_weights.end()) {
                known = font_weights.emplace(span.font_name, font_weight_from_name(span.font_name)).first;
            }
            span.font_weight = known->second;
            poppler::rectf bounds = box.bbox();
            span.x = bounds.x();
            span.y = bounds.y();
            span.width = bounds.width();
            spans.push_back(std::move(span));
        }
        page_spans[static_cast<std::size_t>(index)] = std::move(spans);
    }
    std::string joined(trim(pdf_document_text(page_spans, page_count)));
    if (joined.empty()) return {{}, "No text could be extracted from PDF"};
    page_spans = {};
    if (page_count > 1) joined = clean_page_numbers(joined, page_count);
    return {tidy_paragraphs(joined), {}};
}

}  // namespace pagora::importer::readers
