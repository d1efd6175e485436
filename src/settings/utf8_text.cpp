/*
 * Checks, repairs, cuts and trims UTF-8 text. One strict decoder serves validation, lossy repair
 * and trimming, which step through the bytes by the lengths it reports. Cutting to a number of
 * characters does not use the decoder but reads sequence lengths off the lead bytes, so its input
 * must already be valid.
 */
#include "settings/utf8_text.h"

namespace pagora {

namespace {

/// Length of the valid sequence at `index`, or 0 when the bytes there are not one; `code` gets the
/// character. `invalid_length` gets how many bytes the replacement stands for (the maximal prefix).
std::size_t decode_at(std::string_view bytes, std::size_t index, char32_t& code, std::size_t& invalid_length) {
    auto byte = static_cast<unsigned char>(bytes[index]);
    invalid_length = 1;
    if (byte < 0x80) {
        code = byte;
        return 1;
    }
    std::size_t length = 0;
    // These bounds hold for the second byte only: E0 and F0 raise the lower one to refuse overlong
    // forms, ED lowers the upper one to refuse surrogates, and F4 to refuse values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        length = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        length = 3;
        if (byte == 0xE0) low = 0xA0;
        if (byte == 0xED) high = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        length = 4;
        if (byte == 0xF0) low = 0x90;
        if (byte == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The shift leaves the lead byte's payload bits: the mask is 0x1F for length 2, 0x0F for 3 and
    // 0x07 for 4.
    code = byte & (0x7F >> length);
    for (std::size_t next = 1; next < length; ++next) {
        if (index + next >= bytes.size()) return 0;
        auto continuation = static_cast<unsigned char>(bytes[index + next]);
        unsigned char lo = next == 1 ? low : 0x80, hi = next == 1 ? high : 0xBF;
        if (continuation < lo || continuation > hi) return 0;
        code = (code << 6) | (continuation & 0x3F);
        // For E2 82 41 the third byte fails with 2 stored here, so lossy_utf8 writes one
        // replacement and still keeps the "A".
        invalid_length = next + 1;
    }
    return length;
}

bool is_white_space(char32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
           code == 0x205F || code == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    char32_t code;
    std::size_t invalid;
    for (std::size_t index = 0; index < bytes.size();) {
        std::size_t length = decode_at(bytes, index, code, invalid);
        if (length == 0) return false;
        index += length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    char32_t code;
    std::size_t invalid;
    for (std::size_t index = 0; index < bytes.size();) {
        std::size_t length = decode_at(bytes, index, code, invalid);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // At least 1 even for a stray byte, so the loop always advances.
            index += invalid;
        } else {
            out.append(bytes.substr(index, length));
            index += length;
        }
    }
    return out;
}

std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t index = 0;
    for (std::size_t seen = 0; seen < count && index < text.size(); ++seen) {
        auto byte = static_cast<unsigned char>(text[index]);
        index += byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    }
    return std::string(text.substr(0, std::min(index, text.size())));
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    char32_t code;
    std::size_t invalid;
    while (!text.empty()) {
        std::size_t length = decode_at(text, 0, code, invalid);
        if (length == 0 || !is_white_space(code)) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
        std::size_t length = decode_at(text, start, code, invalid);
        // The character must end exactly at the end of the text; otherwise the tail is malformed
        // and stays.
        if (length != text.size() - start || !is_white_space(code)) break;
        text.remove_suffix(length);
    }
    return text;
}

}  // namespace pagora
