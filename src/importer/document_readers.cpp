#include "importer/document_readers.h"

#include <cstdint>

#include "text/utf8_text.h"

namespace pagora::importer::readers {

std::string_view trim(std::string_view text) { return trim_unicode_white_space(text); }

/// The text without trailing White_Space.
std::string_view trim_end(std::string_view text) {
    std::string_view trimmed = trim(text);
    if (trimmed.empty()) return {};
    return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

/// Trims, then replaces every run of three or more line feeds by one blank line.
std::string tidy_paragraphs(std::string_view text) {
    std::string_view trimmed = trim(text);
    std::string out;
    out.reserve(trimmed.size());
    std::size_t run = 0;
    for (char c : trimmed) {
        if (c == '\n') {
            if (++run <= 2) out += c;
        } else {
            run = 0;
            out += c;
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/// Code points of valid UTF-8 text.
std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        auto byte = static_cast<unsigned char>(text[index]);
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t next = 1; next < length && index + next < text.size(); ++next) {
            code = (code << 6) | (static_cast<unsigned char>(text[index + next]) & 0x3F);
        }
        out += code;
        index += length;
    }
    return out;
}

/// The value of an unsigned decimal number (a leading "+" allowed) from 1 to `page_count`.
bool is_page_number(std::string_view text, std::size_t page_count) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value >= 1 && value <= page_count;
}

}  // namespace pagora::importer::readers
