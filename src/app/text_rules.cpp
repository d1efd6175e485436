/*
 * Classifies single characters with ICU and walks UTF-8 text backwards to judge how it ends. Both
 * text functions step back through previous_code_point, so a character of several bytes is seen
 * whole.
 */
#include "app/text_rules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace pagora {

bool is_unicode_alphanumeric(char32_t code_point) {
    auto c = static_cast<UChar32>(code_point);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    // Adds the numbers that are not alphabetic, from plain digits to signs such as the superscript
    // two.
    return (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

namespace {

/// The code point that ends at `end` and its first byte, or nothing for a malformed tail.
bool previous_code_point(std::string_view text, std::size_t end, std::size_t& start, char32_t& code_point) {
    if (end == 0 || end > text.size()) return false;
    auto offset = static_cast<int32_t>(end);
    UChar32 c = 0;
    // Moves offset back to the first byte of the character and sets c negative when the bytes are
    // malformed.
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
            // A malformed tail is dropped byte by byte, which also guarantees that the loop ends.
            --end;
            continue;
        }
        if (is_unicode_alphanumeric(code_point)) break;
        // Steps over the whole character: "Hi!?" shrinks from 4 to 3 to 2 bytes and stops at the
        // "i".
        end = start;
    }
    return std::string(text.substr(0, end));
}

bool ends_with_sentence_close(std::string_view text, std::size_t position) {
    if (position == 0) return false;
    std::size_t start = 0;
    char32_t code_point = 0;
    // A position inside a character or past the end of the text answers false.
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

}  // namespace pagora
