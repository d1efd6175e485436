/// Reading one whole line or event block of a streamed reply: its text, its lines and its records.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.h"

namespace pagora::providers {

/// The unit as text; bytes that are not UTF-8 become U+FFFD.
std::string decoded(std::string_view unit);

/// The unit read as a `T`, or nothing when it is not one.
template <json::Readable T>
std::optional<T> read_record(std::string_view text) {
    try {
        return json::from_text<T>(std::string(text));
    } catch (const json::Error&) {
        return std::nullopt;
    }
}

inline bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

/// The lines of a server-sent event block; a carriage return before a cut line feed goes too, and
/// with `strip_last` also one that ends the block's last line.
template <class OnLine>
void for_each_block_line(std::string_view block, bool strip_last, OnLine on_line) {
    while (true) {
        std::size_t at = block.find('\n');
        std::string_view line = block.substr(0, at);
        if ((at != std::string_view::npos || strip_last) && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!on_line(line)) return;
        if (at == std::string_view::npos) return;
        block.remove_prefix(at + 1);
    }
}

}  // namespace pagora::providers
