#include "workspace/word_count.h"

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
    char32_t code_point = byte & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        auto next = static_cast<unsigned char>(text[position + index]);
        if ((next & 0xC0) != 0x80) return {U'\uFFFD', 1};
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, length};
}

}  // namespace

bool is_white_space(char32_t c) {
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
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

std::uint32_t scene_word_count(std::string_view html) { return count_words(strip_html_tags(html)); }

}  // namespace pagora::workspace
