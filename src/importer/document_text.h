/// The text of a manuscript file (plain text, Markdown, RTF, DOCX or PDF) for the import.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::importer {

/// A document's text, or the failure text when it cannot be read.
struct DocumentText {
    std::string text;
    std::string failure;  ///< empty on success
    bool told_as_is = false;  ///< the failure is a sentence for the author, not a parse error's detail
    bool ok() const { return failure.empty(); }
};

/// What a long read tells and asks as it goes: the pages read of all (a PDF's), and whether to stop.
struct ReadProgress {
    std::function<void(std::size_t done, std::size_t total)> on_pages;
    std::shared_ptr<const std::atomic<bool>> cancel;
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

/// The failure of a read that was cancelled.
inline constexpr const char* read_cancelled_text = "Import cancelled";

/// Reads the file at `path` by its lower-cased extension (txt, md, rtf, docx, pdf). Paragraphs are
/// separated by blank lines; PDF bold and italic spans carry "{{b}}"/"{{i}}" markup and DOCX headings
/// "#" markers.
DocumentText extract_document_text(const std::string& path, const ReadProgress& progress = {});

/// A plain-text body without a Project Gutenberg header and footer, trimmed.
std::string gutenberg_body(std::string_view text);

/// Markdown's "**strong**" and "*emphasis*" runs as "{{b}}"/"{{i}}" markup.
std::string markdown_emphasis(std::string_view text);

/// Markdown as its readers read it: footnotes ("text[^1]" … "[^1]: note") as " [note]" at each
/// citation, backslash escapes unescaped, emphasis as markup. Empty with `failure` set when the notes
/// at their citations would pass `limit` bytes.
std::string markdown_text(std::string_view text, std::size_t limit, std::string& failure);

/// UTF-16 bytes after their byte-order mark as UTF-8; nothing when they are not UTF-16.
std::optional<std::string> utf16_text(std::string_view bytes);

/// The text of RTF source bytes.
std::string rtf_text(std::string_view bytes);

/// The text of a DOCX package's word/document.xml; a failure names the XML error.
DocumentText docx_document_text(std::string_view xml);

/// One text span of a PDF page as the extractor lists it.
struct PdfSpan {
    std::string text;
    std::string font_name;
    double font_size = 0;
    int font_weight = 400;  ///< 100 to 900
    bool italic = false;
    double x = 0, y = 0, width = 0;
    bool artifact = false;
};

/// The weight that a font name's style tokens name: SemiBold 600, Bold 700, ExtraBold 800, Black 900,
/// else 400.
int font_weight_from_name(std::string_view font_name);

/// The spans that are not artifacts and not blank, in order.
std::vector<const PdfSpan*> collect_extracted_texts(const std::vector<PdfSpan>& spans);

/// One written line of a PDF page: its text with markup and where it stands.
struct PdfLine {
    std::string text;
    double y = 0, size = 0, left = 0, right = 0;
    double first_word_width = 0;  ///< an estimate, from the first span's share of characters
    bool spaced = false;           ///< set apart from the line before by more than 0.8 of its size
};

/// A page's lines from its spans: spans grouped by position, page-number lines dropped.
std::vector<PdfLine> pdf_page_lines(const std::vector<PdfSpan>& spans, std::size_t page_count);

/// The text of a document's pages: running headers and footers dropped, line ends joined into
/// paragraphs unless a line ends a sentence short of the measure or the next is indented or set
/// apart; untrimmed, before the page-number clean-up.
std::string pdf_document_text(const std::vector<std::vector<PdfSpan>>& pages, std::size_t page_count);

/// One page's text from its spans: lines by position, paragraph breaks by spacing, page-number lines
/// dropped, bold and italic markup; untrimmed.
std::string pdf_page_text(const std::vector<PdfSpan>& spans, std::size_t page_count);

/// Drops page-number lines across the joined pages and cuts a page number that follows a sentence end.
std::string clean_page_numbers(std::string_view text, std::size_t page_count);

}  // namespace pagora::importer
