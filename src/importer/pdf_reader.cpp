/*
 * Turns a PDF into manuscript text, or into a DocumentText whose text is empty and whose message
 * says why. The pages are read in order through PdfDocument, each box becoming a PdfSpan with a
 * font weight worked out from its font name. Only when every page has been visited are the spans
 * joined into one text, which is then rid of page numbers and tidied. Progress reports and the
 * cancel check sit in the page loop, so nothing after that loop can be cancelled.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "importer/document_readers.h"
#include "importer/pdf_document.h"
#include "text/utf8_text.h"

using pagora::text::lossy_utf8;

namespace pagora::importer::readers {

namespace {
/// Longer than any novel; a document past it is refused before a page is read.
constexpr std::size_t max_pdf_pages = 20000;
}  // namespace

namespace fs = std::filesystem;

DocumentText read_pdf(const std::string& path, const ReadProgress& progress) {
    PdfDocument::Opened opened;
    std::string unloaded;
    PdfDocument document(path, opened, unloaded);
    if (opened == PdfDocument::Opened::no_module) return {{}, "Failed to open PDF: " + unloaded};
    if (opened == PdfDocument::Opened::unreadable) {
        std::error_code error;
        // The error_code overload does not throw; a path that cannot be examined also gives false
        // and is told as missing.
        if (!fs::exists(path, error)) return {{}, "Failed to open PDF: No such file or directory (os error 2)"};
        return {{}, "Failed to open PDF: the file is not a readable PDF document"};
    }
    if (opened == PdfDocument::Opened::locked) return {{}, "Failed to open PDF: the document is encrypted"};
    int pages = document.pages();
    if (pages < 0) return {{}, "Failed to get page count: the page count is negative"};
    if (pages == 0) return {{}, "PDF has no pages"};
    // The cast is sound because negative counts have already returned.
    if (static_cast<std::size_t>(pages) > max_pdf_pages) {
        return {{}, fmt::format("PDF has {} pages; an import reads at most {} pages", pages, max_pdf_pages)};
    }
    const auto page_count = static_cast<std::size_t>(pages);
    std::vector<std::vector<PdfSpan>> page_spans(page_count);
    // Shared by all pages, so each distinct font name is weighed once.
    std::unordered_map<std::string, int> font_weights;
    // About a hundred reports over the document, and a look at the cancel flag on every page.
    const std::size_t report_every = std::max<std::size_t>(1, page_count / 100);
    if (progress.on_pages) progress.on_pages(0, page_count);
    for (int index = 0; index < pages; ++index) {
        if (progress.cancelled()) return {{}, read_cancelled_text};
        // With 250 pages report_every is 2, giving reports at 2, 4 and so on to 248; under 200
        // pages it is 1. Index 0 was reported before the loop.
        if (progress.on_pages && index > 0 && static_cast<std::size_t>(index) % report_every == 0) {
            progress.on_pages(static_cast<std::size_t>(index), page_count);
        }
        std::optional<std::vector<PdfBox>> boxes = document.page_boxes(index);
        if (!boxes) continue;  // neither spans nor plain text
        std::vector<PdfSpan> spans;
        spans.reserve(boxes->size());
        for (const PdfBox& box : *boxes) {
            PdfSpan span;
            span.text = lossy_utf8(box.text);
            span.font_name = lossy_utf8(box.font_name);
            span.font_size = box.font_size;
            auto known = font_weights.find(span.font_name);
            if (known == font_weights.end()) {
                known = font_weights.emplace(span.font_name, font_weight_from_name(span.font_name)).first;
            }
            span.font_weight = known->second;
            span.x = box.x;
            span.y = box.y;
            span.width = box.width;
            spans.push_back(std::move(span));
        }
        // Stored by page index, so a page that could not be read stays an empty entry and the
        // later ones keep their places.
        page_spans[static_cast<std::size_t>(index)] = std::move(spans);
    }
    // The loop stops at index pages - 1, so the full count has to be reported here.
    if (progress.on_pages) progress.on_pages(page_count, page_count);
    std::string joined(trim(pdf_document_text(page_spans, page_count)));
    if (joined.empty()) return {{}, "No text could be extracted from PDF"};
    // The joined text owns its characters, so the spans can go before the cleaning passes.
    page_spans = {};
    if (page_count > 1) joined = clean_page_numbers(joined, page_count);
    return {tidy_paragraphs(joined), {}};
}

}  // namespace pagora::importer::readers
