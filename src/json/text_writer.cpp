/*
 * Turns JSON trees and single values into text by appending to a string that the caller owns, so
 * nested values share one growing buffer. The recursive tree writer picks a branch by the value's
 * type and hands scalars to the same string, integer and double writers that can be called on
 * their own. Doubles pass a finiteness check before their digits are laid out. A separate writer
 * produces single-quoted script literals, with escaping rules that differ from JSON's.
 */
#include "json/text_writer.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace pagora::json {

// Takes the shortest round-trip digits in scientific form and places the decimal point itself.
// 1234.5 arrives as "1.2345e+03", giving digits "12345" and point 4, hence "1234.5". The value
// must be finite: "inf" has no exponent and std::stoi would throw, which is why write_double
// checks first.
std::string format_double(double value) {
    // Negative zero compares equal to 0, so only the sign bit can tell them apart.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') digits += c;
    }
    int exponent = std::stoi(std::string(sci.substr(e_pos + 1)));
    int length = static_cast<int>(digits.size());
    int point = exponent + 1;  // digits before the decimal point
    std::string out = negative ? "-" : "";
    // Plain notation covers up to 16 digits before the point: 1e15 has point 16 and becomes
    // "1000000000000000.0", while 1e16 has point 17 and becomes "1e16". The added ".0" keeps whole
    // values recognisable as floating point.
    if (point > 0 && point <= 16) {
        if (point >= length) {
            out += digits;
            out.append(static_cast<std::size_t>(point - length), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(point));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(point));
        }
    } else if (point > -5 && point <= 0) {
        // 0.00012 has digits "12" and point -3, so three zeros go in after "0.". The smallest
        // power of ten written this way is 1e-5; 1e-6 has point -5 and takes the exponent form.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits.substr(0, 1);
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
    return out;
}

namespace text {

namespace {

/// Bytes as a JSON array of numbers 0 to 255, written from a table in one pass.
void write_byte_array(std::string& out, const Json::binary_t& bytes) {
    // The entries have no terminating zero, so `length` says how many characters of each are
    // valid.
    struct Numbers {
        char text[256][4];
        unsigned char length[256];
        Numbers() {
            for (int value = 0; value < 256; ++value) {
                auto result = std::to_chars(text[value], text[value] + 4, value);
                length[value] = static_cast<unsigned char>(result.ptr - text[value]);
            }
        }
    };
    static const Numbers numbers;
    std::size_t start = out.size();
    // Four characters per byte is the upper bound, three digits and a comma, plus two brackets.
    // Bytes 0 and 255 get 10 characters, use 7 for "[0,255]", and the last resize trims the rest.
    // The cursor is taken only after this resize, since growing may move the buffer.
    out.resize(start + 2 + bytes.size() * 4);
    char* cursor = out.data() + start;
    *cursor++ = '[';
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index > 0) *cursor++ = ',';
        std::uint8_t value = bytes[index];
        for (unsigned char digit = 0; digit < numbers.length[value]; ++digit) *cursor++ = numbers.text[value][digit];
    }
    *cursor++ = ']';
    out.resize(static_cast<std::size_t>(cursor - out.data()));
}

// A negative indent means compact output; with 0 or more, each item starts on its own line,
// indented by level times indent. Empty containers leave before any newline, so they stay "[]" and
// "{}". Binary values stay on one line at any indent.
void write_tree(std::string& out, const Json& value, int indent, int depth) {
    auto newline = [&](int level) {
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<std::size_t>(level * indent), ' ');
    };
    switch (value.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: write_signed(out, value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: write_unsigned(out, value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: write_double(out, value.get<double>()); break;
    case Json::value_t::string: write_string(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            break;
        }
        out += '[';
        bool first = true;
        for (const Json& item : value) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            write_tree(out, item, indent, depth + 1);
        }
        newline(depth);
        out += ']';
        break;
    }
    case Json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            break;
        }
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            write_string(out, it.key());
            out += indent < 0 ? ":" : ": ";
            write_tree(out, it.value(), indent, depth + 1);
        }
        newline(depth);
        out += '}';
        break;
    }
    case Json::value_t::binary: write_byte_array(out, value.get_binary()); break;
    case Json::value_t::discarded: out += "null"; break;
    }
}

}  // namespace

void write_string(std::string& out, std::string_view value) {
    out += '"';
    // Runs of characters that need no escape are copied whole.
    std::size_t run = 0;
    for (std::size_t index = 0; index < value.size(); ++index) {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is
        // signed and be taken for control characters.
        auto c = static_cast<unsigned char>(value[index]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(value, run, index - run);
        run = index + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += fmt::format("\\u{:04x}", c);
        }
    }
    // When the last character was escaped, `run` equals the size and this appends nothing.
    out.append(value, run, std::string_view::npos);
    out += '"';
}

void write_script_string(std::string& out, std::string_view value) {
    out.reserve(out.size() + value.size() + value.size() / 16 + 2);
    out += '\'';
    std::size_t run = 0;
    for (std::size_t index = 0; index < value.size(); ++index) {
        auto c = static_cast<unsigned char>(value[index]);
        const char* escape = nullptr;
        std::size_t length = 1;
        switch (c) {
        case '\'': escape = "\\'"; break;
        case '\\': escape = "\\\\"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        // Two fixed hex digits keep a digit that follows in the text from being read as part of
        // the escape.
        case '\0': escape = "\\x00"; break;
        case 0xe2:
            // U+2028 and U+2029 end a line in older engines' string literals.
            if (index + 2 < value.size() && value[index + 1] == '\x80' &&
                (value[index + 2] == '\xa8' || value[index + 2] == '\xa9')) {
                escape = value[index + 2] == '\xa8' ? "\\u2028" : "\\u2029";
                length = 3;
            }
            break;
        default: break;
        }
        if (!escape) continue;
        out.append(value, run, index - run);
        out += escape;
        // Steps over the remaining bytes of a three-byte separator: found at index 5, it moves
        // index to 7 and the next run starts at 8.
        index += length - 1;
        run = index + 1;
    }
    out.append(value, run, std::string_view::npos);
    out += '\'';
}

void write_double(std::string& out, double value) { out += std::isfinite(value) ? format_double(value) : "null"; }

void write_signed(std::string& out, std::int64_t value) {
    // The longest 64-bit values take 20 characters, sign included, so the conversion cannot run
    // out of room.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void write_unsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void write_value(std::string& out, const Json& value, int indent) { write_tree(out, value, indent, 0); }

}  // namespace text

}  // namespace pagora::json
