#include "importer/document_text.h"

#include <filesystem>

#include "importer/document_readers.h"
#include "text/utf8_text.h"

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

}  // namespace

DocumentText extract_document_text(const std::string& path) {
    std::string extension = extension_of(path);
    if (extension == "txt" || extension == "md") return readers::read_plain_text(path);
    if (extension == "rtf") return readers::read_rtf(path);
    if (extension == "docx") return readers::read_docx(path);
    if (extension == "pdf") return readers::read_pdf(path);
    return {{}, "Unsupported file type: ." + extension};
}

}  // namespace pagora::importer
