/// What the format readers of the document text share; private to the importer.
#pragma once

#include <string>
#include <string_view>

#include "importer/document_text.h"

namespace pagora::importer::readers {

std::string_view trim(std::string_view text);

/// The text without trailing White_Space.
std::string_view trim_end(std::string_view text);

/// Trims, then replaces every run of three or more line feeds by one blank line.
std::string tidy_paragraphs(std::string_view text);

void append_utf8(std::string& out, char32_t code);

/// Code points of valid UTF-8 text.
std::u32string decode_utf8(std::string_view text);

/// The value of an unsigned decimal number (a leading "+" allowed) from 1 to `page_count`.
bool is_page_number(std::string_view text, std::size_t page_count);

DocumentText read_plain_text(const std::string& path);
DocumentText read_rtf(const std::string& path);
DocumentText read_docx(const std::string& path);
DocumentText read_pdf(const std::string& path);

}  // namespace pagora::importer::readers
