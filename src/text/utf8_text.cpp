/*
 * Checks, repairs, cuts and classifies UTF-8 text held as plain bytes. Positions and limits are
 * byte offsets unless a function counts characters, and functions that return a string_view point
 * into the caller's text. Validation, repair and white space trimming share one strict decoder,
 * while the error report walks the bytes itself to word its message. Letter case and character
 * classes come from ICU. No state is kept between calls.
 */
#include "text/utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace pagora::text {

namespace {

/// Length of the valid sequence at `index`, or 0 when the bytes there are not one; `code` gets the
/// character. `invalid_length` gets how many bytes the replacement stands for (the maximal prefix).
std::size_t decode_at(std::string_view bytes, std::size_t index, char32_t& code, std::size_t& invalid_length) {
    // The byte is read before any length check, so `index` must be less than the size.
    auto byte = static_cast<unsigned char>(bytes[index]);
    invalid_length = 1;
    if (byte < 0x80) {
        code = byte;
        return 1;
    }
    std::size_t length = 0;
    // Only the second byte has a narrower range, set by the first. This shuts out overlong forms
    // (E0, F0), surrogates (ED) and values above U+10FFFF (F4). C0, C1 and F5 upwards never start
    // a sequence.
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
    // The shift leaves the payload bits of the first byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    code = byte & (0x7F >> length);
    for (std::size_t next = 1; next < length; ++next) {
        if (index + next >= bytes.size()) return 0;
        auto continuation = static_cast<unsigned char>(bytes[index + next]);
        unsigned char lo = next == 1 ? low : 0x80, hi = next == 1 ? high : 0xBF;
        if (continuation < lo || continuation > hi) return 0;
        code = (code << 6) | (continuation & 0x3F);
        // Counts the bytes accepted so far. For E2 82 41 the third byte fails and this stays 2, so
        // one replacement stands for E2 82 and decoding resumes at 41.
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
        // Runs of ASCII, eight bytes at a time.
        std::uint64_t block;
        while (index + sizeof block <= bytes.size()) {
            std::memcpy(&block, bytes.data() + index, sizeof block);
            // A set top bit in one of the eight bytes means non-ASCII. The decoder then takes a
            // single character before the fast loop is tried again.
            if (block & 0x8080808080808080u) break;
            index += sizeof block;
        }
        if (index >= bytes.size()) break;
        std::size_t length = decode_at(bytes, index, code, invalid);
        if (length == 0) return false;
        index += length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    char32_t code;
    std::size_t invalid;
    for (std::size_t index = 0; index < bytes.size();) {
        std::size_t length = decode_at(bytes, index, code, invalid);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // invalid is at least 1, so the loop moves on even at a stray byte.
            index += invalid;
        } else {
            out.append(bytes.substr(index, length));
            index += length;
        }
    }
    return out;
}

// Trusts the first byte of each character for its length and does not validate, so the count is
// exact only for valid UTF-8.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t index = 0;
    for (std::size_t seen = 0; seen < count && index < text.size(); ++seen) {
        auto byte = static_cast<unsigned char>(text[index]);
        index += byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    }
    // A character cut off at the end of the text can push index past the size, hence the min.
    return std::string(text.substr(0, std::min(index, text.size())));
}

std::string_view trim_unicode_white_space(std::string_view text) {
    char32_t code;
    std::size_t invalid;
    while (!text.empty()) {
        std::size_t length = decode_at(text, 0, code, invalid);
        if (length == 0 || !is_white_space(code)) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // Steps back over at most three continuation bytes to find where the last character may
        // begin.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
        std::size_t length = decode_at(text, start, code, invalid);
        // The decoded character must reach exactly to the end. A malformed tail, or one with
        // surplus continuation bytes, stops the trimming and is kept. U+3000 (E3 80 80) decodes to
        // length 3 over 3 bytes and is removed.
        if (length != text.size() - start || !is_white_space(code)) break;
        text.remove_suffix(length);
    }
    return text;
}

// Describes the first fault, or returns std::nullopt for valid text. Bytes that break the rules
// are "invalid", with the length of the part that was still well formed. A text that ends inside a
// sequence that was good so far is "incomplete". E2 82 41 reports 2 bytes from index 0, but E2 82
// alone is incomplete from index 0.
std::optional<std::string> utf8_error(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t index = 0;
    while (index < size) {
        const std::size_t start = index;
        const unsigned char first = data[index];
        if (first < 0x80) {
            ++index;
            continue;
        }
        auto invalid = [&](int length) {
            return fmt::format("invalid utf-8 sequence of {} bytes from index {}", length, start);
        };
        auto incomplete = [&] { return fmt::format("incomplete utf-8 byte sequence from index {}", start); };
        auto continuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
        int width = first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                  : first >= 0xF0 && first <= 0xF4 ? 4 : 0;
        if (width == 0) return invalid(1);
        if (++index >= size) return incomplete();
        const unsigned char second = data[index];
        if (width == 2) {
            if (!continuation(second)) return invalid(1);
        } else if (width == 3) {
            // These are the same second-byte limits as in decode_at; the two must be changed
            // together, or is_valid_utf8 and this report would disagree.
            bool ok = (first == 0xE0 && second >= 0xA0 && second <= 0xBF) ||
                      (first >= 0xE1 && first <= 0xEC && continuation(second)) ||
                      (first == 0xED && second >= 0x80 && second <= 0x9F) ||
                      (first >= 0xEE && continuation(second));
            if (!ok) return invalid(1);
            if (++index >= size) return incomplete();
            if (!continuation(data[index])) return invalid(2);
        } else {
            bool ok = (first == 0xF0 && second >= 0x90 && second <= 0xBF) ||
                      (first >= 0xF1 && first <= 0xF3 && continuation(second)) ||
                      (first == 0xF4 && second >= 0x80 && second <= 0x8F);
            if (!ok) return invalid(1);
            if (++index >= size) return incomplete();
            if (!continuation(data[index])) return invalid(2);
            if (++index >= size) return incomplete();
            if (!continuation(data[index])) return invalid(3);
        }
        ++index;
    }
    return std::nullopt;
}

namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

// Moves back to the start of the character that holds `position`; an offset past the end becomes
// the size. In a text of one "é" (C3 A9), position 1 gives 0 here and 2 from ceil_char_boundary.
std::size_t floor_char_boundary(std::string_view text, std::size_t position) {
    if (position >= text.size()) return text.size();
    while (position > 0 && is_continuation_byte(text[position])) --position;
    return position;
}

std::size_t ceil_char_boundary(std::string_view text, std::size_t position) {
    if (position >= text.size()) return text.size();
    while (position < text.size() && is_continuation_byte(text[position])) ++position;
    return position;
}

// The limit is in bytes and the cut never splits a character, so valid text may come out up to
// three bytes shorter than the limit.
std::string_view clip_to_bytes(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    return text.substr(0, floor_char_boundary(text, limit));
}

std::string to_lower_unicode(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // lower "I" to a dotless i. The byte length can change, as U+0130 grows from two bytes to
    // three, so offsets into the result do not fit the original text.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool is_unicode_alphanumeric(char32_t code_point) {
    auto c = static_cast<UChar32>(code_point);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    // The mask takes in all number categories, not just decimal digits, so "½" and "²" count too.
    return (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

namespace {

/// The code point that ends at `end` and its first byte, or nothing for a malformed tail.
bool previous_code_point(std::string_view text, std::size_t end, std::size_t& start, char32_t& code_point) {
    if (end == 0 || end > text.size()) return false;
    auto offset = static_cast<int32_t>(end);
    UChar32 c = 0;
    // U8_PREV moves offset back to the character's first byte and makes c negative for an
    // ill-formed sequence. The outputs are written only on success.
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, offset, c);
    if (c < 0) return false;
    start = static_cast<std::size_t>(offset);
    code_point = static_cast<char32_t>(c);
    return true;
}

}  // namespace

std::string trim_trailing_non_alnum(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = 0;
        char32_t code_point = 0;
        if (!previous_code_point(text, end, start, code_point)) {
            // A malformed tail is dropped one byte at a time until a whole character ends there.
            --end;
            continue;
        }
        if (is_unicode_alphanumeric(code_point)) break;
        end = start;
    }
    return std::string(text.substr(0, end));
}

// Looks at the character that ends just before `position`, not the one at it. Start of text, an
// offset past the end and malformed bytes all give false.
bool ends_with_sentence_close(std::string_view text, std::size_t position) {
    if (position == 0) return false;
    std::size_t start = 0;
    char32_t code_point = 0;
    if (!previous_code_point(text, position, start, code_point)) return false;
    switch (code_point) {
    case U'!':
    case U'"':
    case U'\'':
    case U')':
    case U'.':
    case U'?':
    case U'\u201D':
    case U'\u2019': return true;
    default: return false;
    }
}

void append_utf8(std::string& out, char32_t code_point) {
    char buffer[4];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, static_cast<UChar32>(code_point), error);
    // Surrogates and values above U+10FFFF set error, and then nothing is appended.
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// Cuts after each space and keeps that space with the piece before it, so joining the pieces gives
// the reply back unchanged. "a  b" becomes "a ", " " and "b"; an empty reply gives no pieces.
std::vector<std::string> reply_pieces(std::string_view reply) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < reply.size()) {
        std::size_t space = reply.find(' ', start);
        std::size_t end = space == std::string_view::npos ? reply.size() : space + 1;
        pieces.emplace_back(reply.substr(start, end - start));
        start = end;
    }
    return pieces;
}

}  // namespace pagora::text
