/// What the format readers of the document text share; private to the importer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "importer/document_text.h"

namespace pagora::importer::readers {

/// The largest file each format may have, and the most a DOCX part may expand to.
namespace limits {
inline constexpr std::uint64_t text_bytes = 32ull << 20;
inline constexpr std::uint64_t rtf_bytes = 64ull << 20;
inline constexpr std::uint64_t docx_bytes = 64ull << 20;
inline constexpr std::uint64_t docx_part_bytes = 128ull << 20;
inline constexpr std::uint64_t pdf_bytes = 256ull << 20;
}  // namespace limits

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

/// The bytes of a regular file of at most `limit` bytes; `error` gets the reason ("… (os error N)" or a
/// sentence) when it cannot be read.
bool read_manuscript_bytes(const std::string& path, std::uint64_t limit, std::string& bytes, std::string& error);

/// The text without NUL and the other C0 controls but tab, line feed and carriage return.
std::string without_control_characters(std::string text);

DocumentText read_plain_text(const std::string& path, bool markdown);
DocumentText read_rtf(const std::string& path);
DocumentText read_docx(const std::string& path);
/// Tells `progress` of its pages as it reads them and stops, failing with `read_cancelled_text`, when
/// it is cancelled.
DocumentText read_pdf(const std::string& path, const ReadProgress& progress = {});

}  // namespace pagora::importer::readers
