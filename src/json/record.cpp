/*
 * Fills records from parsed nodes and writes them back as JSON, driven by a table of field
 * descriptions instead of code per record type. read_record accepts an object, matched by key, or
 * an array, matched by position, and hands each value to the field's own reader. The readers walk
 * the tree in text order and throw SyntaxReached only on arriving at the broken place, so an
 * earlier type fault is reported before a later syntax fault. Writing goes either through a Json
 * value or straight into a string.
 */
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

}  // namespace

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

// A container is refused at its opening bracket, a scalar once it has been read. In `{"a":[1]}` a
// wrong array gives offset 5, in `{"a":12}` a wrong number gives 7.
std::size_t fault_offset(const Node& node) {
    if (node.type == Node::Type::array || node.type == Node::Type::object) return node.begin;
    return node.end;
}

// The exception carries no message; the fault's text and offset are in Document::syntax_error.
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
    // Checked before converting, since to_json_value would turn a broken part into null. One test
    // is enough because the parser marks each container around a fault as incomplete.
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

// Expects more items than fields. From a text, the fault lies at the first surplus element: with
// two fields and `[1,2,3]` the 3 is byte 5 and the offset 6.
void throw_too_many(const Node& array, std::size_t field_count, ReadMode mode) {
    if (!mode.from_text) {
        throw Error(fmt::format("invalid length {}, expected fewer elements in array", array.items.size()));
    }
    throw Error("trailing characters", array.items[field_count].begin + 1);
}

// From a text, repeated keys are all returned, so that the caller can refuse them. Otherwise only
// the last of each key stays, at its own place: a=1, b=2, a=3 gives b, then a=3. The pointers lead
// into `object`, which has to outlive the list.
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

// Works without knowing the element type: `out` passes untouched to the callbacks, `reserve` once
// with the count, then `append` for each item in order.
void read_sequence(const Node& node, ReadMode mode, void* out, void (*reserve)(void*, std::size_t),
                   void (*append)(void*, const Node&, ReadMode)) {
    if (node.type == Node::Type::broken) throw_broken(node);
    if (node.type != Node::Type::array) throw_invalid_type(node, "a sequence");
    Node storage;
    const Node& array = unpacked(node, storage);
    reserve(out, array.items.size());
    for (const Node& item : array.items) append(out, item, mode);
    // Tested after the items, so that a fault in an earlier item is thrown first.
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
        // Unknown keys are ignored, even repeated ones, but not a syntax fault inside their value.
        if (index == record.count) {
            if (member->value.incomplete || member->value.type == Node::Type::broken) throw_broken(member->value);
            continue;
        }
        // Comes before the value is read, so a repeated key is reported even when its second value
        // is broken.
        if (seen[index]) throw_duplicate_field(member->key, node, member->key_end);
        const FieldCore& field = record.field(index);
        field.read_with(field, out, member->value, mode);
        seen[index] = true;
    }
    // An object that was cut off may have lost its remaining fields, so the syntax fault comes
    // before any missing one.
    if (node.incomplete) throw_broken(node);
    for (std::size_t index = 0; index < record.count; ++index) {
        if (seen[index]) continue;
        const FieldCore& field = record.field(index);
        // Other absent fields are left as `out` already has them.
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
        // With three required fields and `[1]`, index 1 gives an invalid length of 1.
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
        // Holds the expanded items of a packed array and has to live until the read is done.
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

void write_record_text(const RecordView& record, const void* value, std::string& out) {
    out += '{';
    bool first = true;
    for (std::size_t index = 0; index < record.count; ++index) {
        const FieldCore& field = record.field(index);
        // The comma and key are written before it is known whether the field is skipped; the mark
        // lets them be cut off again. `first` stays set after a skipped field, so with a skipped
        // and b = 1 the result is `{"b":1}`.
        std::size_t mark = out.size();
        if (!first) out += ',';
        text::write_string(out, field.key);
        out += ':';
        bool wrote = false;
        if (field.write_text_with) {
            wrote = field.write_text_with(field, value, out, field.skip_when_null);
        } else {
            Json written = field.write_with(field, value);
            wrote = !(field.skip_when_null && written.is_null());
            if (wrote) text::write_value(out, written);
        }
        if (!wrote) {
            out.resize(mark);
            continue;
        }
        first = false;
    }
    out += '}';
}

}  // namespace detail

// Meant for text known to be well formed: a syntax error is not reported, and the broken value
// becomes null.
Json read_written(const std::string& text) { return to_json_value(parse(text).root); }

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
        // Assigning by key makes the last of several equal keys win, as in Node::find.
        for (const Member& member : node.members) out[member.key] = to_json_value(member.value);
        return out;
    }
    }
    return nullptr;
}

std::string dump(const Json& value) {
    std::string out;
    text::write_value(out, value);
    return out;
}

std::string dump_pretty(const Json& value) {
    std::string out;
    text::write_value(out, value, 2);
    return out;
}

}  // namespace pagora::json
