/*
 * Loads a manuscript file into memory under a size limit and supplies the text operations that the
 * format readers share, from trimming to UTF-8 conversion. Nothing is kept between calls. The two
 * trim functions return views into the caller's text, which must outlive them, while the others
 * build new strings or answer through their parameters.
 */
#include "importer/document_readers.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "text/utf8_text.h"

using pagora::text::trim_unicode_white_space;

namespace pagora::importer::readers {

std::string_view trim(std::string_view text) { return trim_unicode_white_space(text); }

/// The text without trailing White_Space.
std::string_view trim_end(std::string_view text) {
    // trim() cuts both ends, so the leading white space is put back by measuring where the trimmed
    // view starts: for " ab " it starts at 1 with size 2, and the first 3 bytes, " ab", are
    // returned.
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
            // Two line feeds make one blank line, so "a\n\n\n\nb" becomes "a\n\nb". Any other
            // character between them, even a space, starts a new run.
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
        // The lead byte takes the bits above the low six and the next byte takes those six: U+00E9
        // gives 0xC3 0xA9.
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
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. For 0xC3 0xA9 that is 3, then 3 * 64 + 0x29 = 0xE9.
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
    // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so the sum below
    // cannot overflow. A lone "+" is empty by now and fails here.
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value >= 1 && value <= page_count;
}

bool read_manuscript_bytes(const std::string& path, std::uint64_t limit, std::string& bytes, std::string& error) {
    auto os_error = [&](int number) {
        error = fmt::format("{} (os error {})", std::strerror(number), number);
        return false;
    };
    // Opened without blocking, so a FIFO cannot hold the import; only a regular file is read.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return os_error(errno);
    // Declared only after the open succeeded, so each return below closes a valid descriptor.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return os_error(errno);
    if (!S_ISREG(status.st_mode)) {
        error = "not a regular file (a device, pipe or folder cannot be imported)";
        return false;
    }
    auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > limit) {
        // The size is rounded up to whole megabytes; a file one byte over a 32 MB limit is
        // reported as 33 MB, not as 32.
        error = fmt::format("the file is {} MB, more than the {} MB this format may have", (size + (1 << 20) - 1) >> 20,
                            limit >> 20);
        return false;
    }
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {  // grew while being read
            error = fmt::format("the file is more than the {} MB this format may have", limit >> 20);
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

std::string without_control_characters(std::string text) {
    std::erase_if(text, [](char c) {
        // Tested as unsigned, because bytes of 0x80 and above may be negative as char and would be
        // erased, breaking multi-byte UTF-8 characters.
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    return text;
}

}  // namespace pagora::importer::readers
