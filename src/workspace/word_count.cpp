/*
 * Counts and splits words by walking UTF-8 text one code point at a time. decode_at reports a
 * length of at least one byte, so the loops end even on malformed input. count_words and
 * split_words need only the white-space test; count_prose_words tries reference_at first and asks
 * for a letter or digit in each run. scene_word_count feeds it HTML with the tags stripped.
 */
#include "workspace/word_count.h"

#include <unicode/uchar.h>

#include "workspace/html_text.h"

namespace pagora::workspace {

namespace {

/// The code point at `position` and its length in bytes; a byte that starts no valid sequence reads
/// as U+FFFD with length 1.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t position) {
    auto byte = static_cast<unsigned char>(text[position]);
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 1) return {byte, 1};
    if (length == 0 || position + length > text.size()) return {U'\uFFFD', 1};
    // The shifted mask keeps the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and (3 <<
    // 6) | 0x29 gives U+00E9.
    char32_t code_point = byte & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        auto next = static_cast<unsigned char>(text[position + index]);
        // Only the lead byte is consumed, so a space right after a cut-off sequence is still
        // decoded and ends the word.
        if ((next & 0xC0) != 0x80) return {U'\uFFFD', 1};
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, length};
}

bool is_letter_or_digit(char32_t code_point) {
    // The number mask takes in fractions and Roman numeral characters as well as decimal digits.
    // U+FFFD is a symbol, so undecodable bytes alone make no prose word.
    return (U_GET_GC_MASK(static_cast<UChar32>(code_point)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

/// The length of the character reference at `position` ("&name;", "&#n;", "&#xh;"), 0 when none
/// starts there; `named` gets the code point of a numeric one, 0 for a named one.
std::size_t reference_at(std::string_view text, std::size_t position, char32_t& named) {
    if (text[position] != '&') return 0;
    std::size_t end = text.find(';', position + 1);
    // The text between & and ; must be 1 to 31 bytes long, so a stray & is not paired with a
    // distant semicolon.
    if (end == std::string_view::npos || end == position + 1 || end - position > 32) return 0;
    std::string_view body = text.substr(position + 1, end - position - 1);
    named = 0;
    if (body[0] == '#') {
        bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) return 0;
        std::uint32_t value = 0;
        for (char c : digits) {
            int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return 0;
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            // Checked after each digit, so value is at most 0x10FFFF before the next step and
            // cannot overflow 32 bits.
            if (value > 0x10FFFF) return 0;
        }
        named = value;
    } else {
        for (char c : body) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
        }
    }
    return end - position + 1;
}

}  // namespace

bool is_white_space(char32_t c) {
    // The range stops at U+200A, so the zero-width space U+200B does not separate words.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::uint32_t count_words(std::string_view text) {
    std::uint32_t words = 0;
    bool in_word = false;
    for (std::size_t position = 0; position < text.size();) {
        auto [code_point, length] = decode_at(text, position);
        position += length;
        bool space = is_white_space(code_point);
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = std::string_view::npos;
    for (std::size_t position = 0; position < text.size();) {
        auto [code_point, length] = decode_at(text, position);
        bool space = is_white_space(code_point);
        if (space && start != std::string_view::npos) {
            words.push_back(text.substr(start, position - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = position;
        }
        position += length;
    }
    // Text that ends inside a word has no closing space to push it.
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

std::uint32_t count_prose_words(std::string_view text) {
    std::uint32_t words = 0;
    bool in_run = false;
    // Belongs to one run and is reset when the next begins: in "a — &amp;b" the dash run adds
    // nothing and b counts for the last run, giving 2.
    bool counted = false;
    for (std::size_t position = 0; position < text.size();) {
        char32_t referenced = 0;
        // Tried before decoding so that the letters of "&amp;" are not taken for prose. A
        // reference never ends a run, even one that names a space: "a&#32;b" is one word.
        if (std::size_t length = reference_at(text, position, referenced)) {
            position += length;
            if (!in_run) counted = false;
            in_run = true;
            if (!counted && referenced != 0 && is_letter_or_digit(referenced)) {
                ++words;
                counted = true;
            }
            continue;
        }
        auto [code_point, length] = decode_at(text, position);
        position += length;
        if (is_white_space(code_point)) {
            in_run = false;
            continue;
        }
        if (!in_run) counted = false;
        in_run = true;
        if (!counted && is_letter_or_digit(code_point)) {
            ++words;
            counted = true;
        }
    }
    return words;
}

std::uint32_t scene_word_count(std::string_view html) { return count_prose_words(strip_html_tags(html)); }

}  // namespace pagora::workspace
