#include "json/record.h"

#include <charconv>
#include <cmath>

namespace pagora::json {

namespace {

/// A text quoted as type faults show found strings: quotes, backslashes and control characters escaped.
std::string debug_quote(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
            else out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

void write_string(std::string& out, const std::string& text) {
    out += '"';
    // Runs of characters that need no escape are copied whole.
    std::size_t run = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        auto c = static_cast<unsigned char>(text[index]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, run, index - run);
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
    out.append(text, run, std::string::npos);
    out += '"';
}

/// Bytes as a JSON array of numbers 0 to 255, written from a table in one pass.
void write_byte_array(std::string& out, const Json::binary_t& bytes) {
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

void write_value(std::string& out, const Json& value, int indent, int depth) {
    auto newline = [&](int level) {
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<std::size_t>(level * indent), ' ');
    };
    switch (value.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: {
        double number = value.get<double>();
        out += std::isfinite(number) ? format_double(number) : "null";
        break;
    }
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
            write_value(out, item, indent, depth + 1);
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
            write_value(out, it.value(), indent, depth + 1);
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

std::string format_double(double value) {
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

std::string describe_found(const Node& node) {
    switch (node.type) {
    case Node::Type::null: return "null";
    case Node::Type::boolean: return node.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Type::number:
        switch (node.number) {
        case Node::Number::unsigned_int: return fmt::format("integer `{}`", node.unsigned_value);
        case Node::Number::signed_int: return fmt::format("integer `{}`", node.signed_value);
        default: return fmt::format("floating point `{}`", format_double(node.float_value));
        }
    case Node::Type::string: return "string " + debug_quote(node.text);
    case Node::Type::array: return "sequence";
    case Node::Type::object: return "map";
    case Node::Type::broken: break;
    }
    return "value";
}

std::size_t fault_offset(const Node& node) {
    if (node.type == Node::Type::array || node.type == Node::Type::object) return node.begin;
    return node.end;
}

void throw_broken(const Node&) { throw detail::SyntaxReached{}; }

void check_complete_scalar(const Node& node) {
    if (node.type == Node::Type::broken || node.incomplete) throw detail::SyntaxReached{};
}

void throw_invalid_type(const Node& node, std::string_view expected) {
    throw Error(fmt::format("invalid type: {}, expected {}", describe_found(node), expected), fault_offset(node));
}

std::string unknown_variant_message(std::string_view found, const std::vector<std::string_view>& variants) {
    std::string expected;
    if (variants.empty()) {
        expected = "there are no variants";
    } else if (variants.size() == 1) {
        expected = fmt::format("`{}`", variants[0]);
    } else if (variants.size() == 2) {
        expected = fmt::format("`{}` or `{}`", variants[0], variants[1]);
    } else {
        expected = "one of ";
        for (std::size_t index = 0; index < variants.size(); ++index) {
            if (index) expected += ", ";
            expected += fmt::format("`{}`", variants[index]);
        }
    }
    return fmt::format("unknown variant `{}`, expected {}", found, expected);
}

Json Codec<Json>::read(const Node& node, ReadMode) {
    if (node.type == Node::Type::broken || node.incomplete) throw detail::SyntaxReached{};
    return to_json_value(node);
}

namespace detail {

void throw_missing_field(const char* key, const Node& object) {
    throw Error(fmt::format("missing field `{}`", key), object.end);
}

void throw_duplicate_field(const std::string& key, const Node&, std::size_t key_end) {
    throw Error(fmt::format("duplicate field `{}`", key), key_end);
}

void throw_invalid_length(std::size_t count, const char* record, std::size_t field_count, const Node& array) {
    throw Error(fmt::format("invalid length {}, expected struct {} with {} elements", count, record, field_count),
                array.end);
}

void throw_too_many(const Node& array, std::size_t field_count, ReadMode mode) {
    if (!mode.from_text) {
        throw Error(fmt::format("invalid length {}, expected fewer elements in array", array.items.size()));
    }
    throw Error("trailing characters", array.items[field_count].begin + 1);
}

std::vector<const Member*> effective_members(const Node& object, ReadMode mode) {
    std::vector<const Member*> out;
    out.reserve(object.members.size());
    for (std::size_t index = 0; index < object.members.size(); ++index) {
        const Member& member = object.members[index];
        if (!mode.from_text) {
            bool repeated_later = false;
            for (std::size_t later = index + 1; later < object.members.size(); ++later) {
                if (object.members[later].key == member.key) {
                    repeated_later = true;
                    break;
                }
            }
            if (repeated_later) continue;
        }
        out.push_back(&member);
    }
    return out;
}

void read_sequence(const Node& node, ReadMode mode, void* out, void (*reserve)(void*, std::size_t),
                   void (*append)(void*, const Node&, ReadMode)) {
    if (node.type == Node::Type::broken) throw_broken(node);
    if (node.type != Node::Type::array) throw_invalid_type(node, "a sequence");
    Node storage;
    const Node& array = unpacked(node, storage);
    reserve(out, array.items.size());
    for (const Node& item : array.items) append(out, item, mode);
    if (array.incomplete) throw_broken(array);
}

namespace {

void read_record_object(const RecordView& record, void* out, const Node& node, ReadMode mode) {
    std::vector<bool> seen(record.count, false);
    for (const Member* member : effective_members(node, mode)) {
        std::size_t index = 0;
        for (; index < record.count; ++index) {
            if (member->key == record.field(index).key) break;
        }
        if (index == record.count) {
            if (member->value.incomplete || member->value.type == Node::Type::broken) throw_broken(member->value);
            continue;
        }
        if (seen[index]) throw_duplicate_field(member->key, node, member->key_end);
        const FieldCore& field = record.field(index);
        field.read_with(field, out, member->value, mode);
        seen[index] = true;
    }
    if (node.incomplete) throw_broken(node);
    for (std::size_t index = 0; index < record.count; ++index) {
        if (seen[index]) continue;
        const FieldCore& field = record.field(index);
        if (field.presence == Presence::required) throw_missing_field(field.key, node);
    }
}

void read_record_array(const RecordView& record, void* out, const Node& node, ReadMode mode) {
    std::size_t count = node.items.size();
    for (std::size_t index = 0; index < record.count; ++index) {
        const FieldCore& field = record.field(index);
        if (index < count) {
            field.read_with(field, out, node.items[index], mode);
            continue;
        }
        if (node.incomplete) throw_broken(node);
        if (field.presence == Presence::required) throw_invalid_length(index, record.name, record.count, node);
    }
    if (count > record.count) throw_too_many(node, record.count, mode);
    if (node.incomplete) throw_broken(node);
}

}  // namespace

void read_record(const RecordView& record, void* out, const Node& node, ReadMode mode) {
    if (node.type == Node::Type::broken) throw_broken(node);
    if (node.type == Node::Type::object) return read_record_object(record, out, node, mode);
    if (node.type == Node::Type::array) {
        Node storage;
        return read_record_array(record, out, unpacked(node, storage), mode);
    }
    throw_invalid_type(node, std::string("struct ") + record.name);
}

Json write_record(const RecordView& record, const void* value) {
    Json out = Json::object();
    for (std::size_t index = 0; index < record.count; ++index) {
        const FieldCore& field = record.field(index);
        Json written = field.write_with(field, value);
        if (field.skip_when_null && written.is_null()) continue;
        out[field.key] = std::move(written);
    }
    return out;
}

}  // namespace detail

Json to_json_value(const Node& node) {
    switch (node.type) {
    case Node::Type::null:
    case Node::Type::broken: return nullptr;
    case Node::Type::boolean: return node.boolean;
    case Node::Type::number:
        switch (node.number) {
        case Node::Number::unsigned_int: return node.unsigned_value;
        case Node::Number::signed_int: return node.signed_value;
        default: return node.float_value;
        }
    case Node::Type::string: return node.text;
    case Node::Type::array: {
        Json out = Json::array();
        Node storage;
        for (const Node& item : unpacked(node, storage).items) out.push_back(to_json_value(item));
        return out;
    }
    case Node::Type::object: {
        Json out = Json::object();
        for (const Member& member : node.members) out[member.key] = to_json_value(member.value);
        return out;
    }
    }
    return nullptr;
}

std::string dump(const Json& value) {
    std::string out;
    write_value(out, value, -1, 0);
    return out;
}

std::string dump_pretty(const Json& value) {
    std::string out;
    write_value(out, value, 2, 0);
    return out;
}

}  // namespace pagora::json
