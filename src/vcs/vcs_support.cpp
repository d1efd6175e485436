#include "vcs/vcs_support.h"

#include "app/logging.h"

namespace pagora::vcs {

spdlog::logger& vcs_log() {
    static const std::shared_ptr<spdlog::logger> logger = logging::target("app_lib::vcs");
    return *logger;
}

std::optional<std::string> utf8_error(std::string_view text) {
    auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    auto invalid = [](std::size_t length, std::size_t index) {
        return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(index);
    };
    auto incomplete = [](std::size_t index) {
        return "incomplete utf-8 byte sequence from index " + std::to_string(index);
    };
    std::size_t index = 0;
    while (index < text.size()) {
        unsigned char first = byte(index);
        if (first < 0x80) {
            ++index;
            continue;
        }
        std::size_t width = first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                                                           : first >= 0xF0 && first <= 0xF4 ? 4 : 0;
        if (width == 0) return invalid(1, index);
        // The allowed range of the second byte depends on the first (no overlongs, surrogates or
        // values above U+10FFFF); later bytes are plain continuation bytes.
        unsigned char low = 0x80, high = 0xBF;
        if (first == 0xE0) low = 0xA0;
        else if (first == 0xED) high = 0x9F;
        else if (first == 0xF0) low = 0x90;
        else if (first == 0xF4) high = 0x8F;
        for (std::size_t offset = 1; offset < width; ++offset) {
            if (index + offset >= text.size()) return incomplete(index);
            unsigned char next = byte(index + offset);
            bool fits = offset == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            if (!fits) return invalid(offset, index);
        }
        index += width;
    }
    return std::nullopt;
}

}  // namespace pagora::vcs
