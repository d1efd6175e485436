#include "importer/document_text.h"

#include <filesystem>

#include <fmt/format.h>

#include "importer/document_readers.h"
#include "text/utf8_text.h"

using pagora::text::is_valid_utf8;
using pagora::text::to_lower_unicode;

namespace pagora::importer {

namespace {

namespace fs = std::filesystem;

/// The lower-cased extension of the file name, empty when there is none or it is not valid UTF-8.
std::string extension_of(const std::string& path) {
    fs::path name = fs::path(path).filename();
    std::string text = name.string();
    if (text.empty() || text == "." || text == "..") return {};
    std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = text.substr(dot + 1);
    if (!is_valid_utf8(extension)) return {};
    return to_lower_unicode(extension);
}

/// Why the PDF reader may not open the file (not a regular file, too big); empty when it may.
std::string pdf_refusal(const std::string& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) return {};  // the reader names the failure
    if (!fs::is_regular_file(status)) return "not a regular file (a device, pipe or folder cannot be imported)";
    std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > readers::limits::pdf_bytes) {
        return fmt::format("the file is {} MB, more than the {} MB this format may have", (size + (1 << 20) - 1) >> 20,
                           readers::limits::pdf_bytes >> 20);
    }
    return {};
}

DocumentText read_by_extension(const std::string& path, const ReadProgress& progress) {
    std::string extension = extension_of(path);
    if (extension == "txt" || extension == "md") return readers::read_plain_text(path, extension == "md");
    if (extension == "rtf") return readers::read_rtf(path);
    if (extension == "docx") return readers::read_docx(path);
    if (extension == "pdf") {
        if (std::string refusal = pdf_refusal(path); !refusal.empty()) return {{}, "Failed to open PDF: " + refusal};
        return readers::read_pdf(path, progress);
    }
    return {{}, "Unsupported file type: ." + extension};
}

}  // namespace

DocumentText extract_document_text(const std::string& path, const ReadProgress& progress) {
    DocumentText result = read_by_extension(path, progress);
    if (!result.ok()) return result;
    std::size_t length = result.text.size();
    result.text = readers::without_control_characters(std::move(result.text));
    if (result.text.size() != length) {  // a dropped control may leave white space at an end or a longer gap
        std::string extension = extension_of(path);
        result.text = extension == "txt" || extension == "md" ? std::string(readers::trim(result.text))
                                                              : readers::tidy_paragraphs(result.text);
    }
    return result;
}

}  // namespace pagora::importer
