/// Typed reading and writing of JSON: codecs for plain values and declarative field tables for records.
///
/// A record is declared once, as a field table found by argument-dependent lookup:
///
///     const json::Record<Book>& json_record(const Book*) {
///         static const json::Record<Book> record{"Book", {
///             json::field("id", &Book::id),
///             json::field("status", &Book::status).defaulted(),
///         }};
///         return record;
///     }
///
/// and an enumeration as `const json::Enum<Kind>& json_enum(const Kind*)` with its variant names.
/// Both the reader and the writer use the table, so a key order or a default lives in one place.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "json/document.h"
#include "json/nlohmann_json.h"
#include "json/record_fwd.h"
#include "json/text_writer.h"

namespace pagora::json {

/// The "found" half of a type fault: null, boolean `true`, integer `5`, floating point `1.5`,
/// string "x", map, sequence.
std::string describe_found(const Node& node);
/// Throws the syntax error that a broken value carries.
[[noreturn]] void throw_broken(const Node& node);
/// Offset at which a type fault on `node` is reported: after a scalar, at the start of a container.
std::size_t fault_offset(const Node& node);
[[noreturn]] void throw_invalid_type(const Node& node, std::string_view expected);
/// "unknown variant `x`, expected one of `a`, `b`" and the one- and two-variant forms.
std::string unknown_variant_message(std::string_view found, const std::vector<std::string_view>& variants);
/// A broken or incomplete node that the reader must not step past: throws its syntax error.
void check_complete_scalar(const Node& node);

template <class T, class Enable>
struct Codec;

template <class T>
concept Readable = requires(const Node& node, ReadMode mode) {
    { Codec<T>::read(node, mode) } -> std::same_as<T>;
};

/// A codec that writes its values straight to text, as `dump(Codec<T>::write(value))` would.
template <class T>
concept TextCodec = requires(std::string& out, const T& value) { Codec<T>::write_text(out, value); };

/// Appends the JSON text of a value: its codec's own text writer, or its tree written out.
template <class T>
void write_text(std::string& out, const T& value) {
    if constexpr (TextCodec<T>) Codec<T>::write_text(out, value);
    else text::write_value(out, Codec<T>::write(value));
}

// --- plain values -------------------------------------------------------------------

template <>
struct Codec<std::string> {
    static constexpr const char* expected = "a string";
    static std::string read(const Node& node, ReadMode) {
        if (node.type == Node::Type::broken) throw_broken(node);
        if (node.type != Node::Type::string) throw_invalid_type(node, expected);
        return node.text;
    }
    static Json write(const std::string& value) { return value; }
    static void write_text(std::string& out, const std::string& value) { text::write_string(out, value); }
};

template <>
struct Codec<bool> {
    static constexpr const char* expected = "a boolean";
    static bool read(const Node& node, ReadMode) {
        if (node.type == Node::Type::broken) throw_broken(node);
        if (node.type != Node::Type::boolean) throw_invalid_type(node, expected);
        return node.boolean;
    }
    static Json write(bool value) { return value; }
    static void write_text(std::string& out, bool value) { out += value ? "true" : "false"; }
};

namespace detail {
template <class T>
constexpr const char* integer_name() {
    if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
    else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
    else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
    else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
    else return "i64";
}
}  // namespace detail

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr const char* expected = detail::integer_name<T>();
    static T read(const Node& node, ReadMode) {
        if (node.type == Node::Type::broken) throw_broken(node);
        if (node.type != Node::Type::number || node.number == Node::Number::floating) {
            throw_invalid_type(node, expected);
        }
        if (node.number == Node::Number::unsigned_int) {
            if (node.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                throw Error(fmt::format("invalid value: integer `{}`, expected {}", node.unsigned_value, expected),
                            node.end);
            }
            return static_cast<T>(node.unsigned_value);
        }
        if constexpr (std::is_unsigned_v<T>) {
            throw Error(fmt::format("invalid value: integer `{}`, expected {}", node.signed_value, expected), node.end);
        } else {
            if (node.signed_value < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
                throw Error(fmt::format("invalid value: integer `{}`, expected {}", node.signed_value, expected),
                            node.end);
            }
            return static_cast<T>(node.signed_value);
        }
    }
    static Json write(T value) { return value; }
    static void write_text(std::string& out, T value) {
        if constexpr (std::is_signed_v<T>) text::write_signed(out, value);
        else text::write_unsigned(out, value);
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr const char* expected = std::is_same_v<T, float> ? "f32" : "f64";
    static T read(const Node& node, ReadMode) {
        if (node.type == Node::Type::broken) throw_broken(node);
        if (node.type != Node::Type::number) throw_invalid_type(node, expected);
        switch (node.number) {
        case Node::Number::unsigned_int: return static_cast<T>(node.unsigned_value);
        case Node::Number::signed_int: return static_cast<T>(node.signed_value);
        default: return static_cast<T>(node.float_value);
        }
    }
    static Json write(T value) { return static_cast<double>(value); }
    static void write_text(std::string& out, T value) { text::write_double(out, static_cast<double>(value)); }
};

/// A free JSON value, passed on unread.
template <>
struct Codec<Json> {
    static constexpr const char* expected = "any valid JSON value";
    static Json read(const Node& node, ReadMode mode);
    static Json write(const Json& value) { return value; }
    static void write_text(std::string& out, const Json& value) { text::write_value(out, value); }
};

template <class T>
struct Codec<std::optional<T>> {
    static constexpr const char* expected = Codec<T>::expected;
    static std::optional<T> read(const Node& node, ReadMode mode) {
        if (node.type == Node::Type::null) return std::nullopt;
        return Codec<T>::read(node, mode);
    }
    static Json write(const std::optional<T>& value) {
        if (!value) return nullptr;
        return Codec<T>::write(*value);
    }
    static void write_text(std::string& out, const std::optional<T>& value) {
        if (!value) out += "null";
        else json::write_text(out, *value);
    }
};

namespace detail {
/// Reads a sequence through `append`, which reads one item into the vector at `out`; `reserve` makes
/// room for the count first. The checks and their order are the same for every item type.
void read_sequence(const Node& node, ReadMode mode, void* out, void (*reserve)(void*, std::size_t),
                   void (*append)(void*, const Node&, ReadMode));
}  // namespace detail

template <class T>
struct Codec<std::vector<T>> {
    static constexpr const char* expected = "a sequence";
    static std::vector<T> read(const Node& node, ReadMode mode) {
        std::vector<T> out;
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            if (node.type == Node::Type::broken) throw_broken(node);
            if (node.type != Node::Type::array) throw_invalid_type(node, expected);
            if (node.packed && read_packed_bytes(node, out)) return out;
            out.clear();
        }
        detail::read_sequence(node, mode, &out, &reserve, &append);
        return out;
    }
    static Json write(const std::vector<T>& values) {
        Json out = Json::array();
        for (const T& value : values) out.push_back(Codec<T>::write(value));
        return out;
    }
    static void write_text(std::string& out, const std::vector<T>& values) {
        out += '[';
        for (std::size_t index = 0; index < values.size(); ++index) {
            if (index) out += ',';
            json::write_text(out, values[index]);
        }
        out += ']';
    }

private:
    static void reserve(void* out, std::size_t count) { static_cast<std::vector<T>*>(out)->reserve(count); }
    static void append(void* out, const Node& item, ReadMode mode) {
        static_cast<std::vector<T>*>(out)->push_back(Codec<T>::read(item, mode));
    }
};

// --- enumerations -------------------------------------------------------------------

/// The text names of an enumeration's variants, in declaration order.
template <class E>
struct Enum {
    const char* name;
    std::vector<std::pair<E, std::string_view>> variants;

    std::string_view text_of(E value) const {
        for (const auto& [variant, text] : variants) {
            if (variant == value) return text;
        }
        return {};
    }
    std::optional<E> parse(std::string_view text) const {
        for (const auto& [variant, name] : variants) {
            if (name == text) return variant;
        }
        return std::nullopt;
    }
};

template <class E>
concept DeclaredEnum = std::is_enum_v<E> && requires(const E* tag) {
    { json_enum(tag) };
};

template <DeclaredEnum E>
struct Codec<E> {
    static constexpr const char* expected = "string or map";
    static E read(const Node& node, ReadMode mode) {
        if (node.type == Node::Type::broken) throw_broken(node);
        const auto& table = json_enum(static_cast<const E*>(nullptr));
        if (node.type != Node::Type::string) {
            if (mode.from_text) throw Error("expected value", node.begin + 1);
            throw_invalid_type(node, "string or map");
        }
        if (auto value = table.parse(node.text)) return *value;
        std::vector<std::string_view> names;
        for (const auto& variant : table.variants) names.push_back(variant.second);
        throw Error(unknown_variant_message(node.text, names), node.end);
    }
    static Json write(E value) {
        return std::string(json_enum(static_cast<const E*>(nullptr)).text_of(value));
    }
    static void write_text(std::string& out, E value) {
        text::write_string(out, json_enum(static_cast<const E*>(nullptr)).text_of(value));
    }
};

// --- records ------------------------------------------------------------------------

enum class Presence : std::uint8_t {
    required,   ///< absent is "missing field `{}`"
    defaulted,  ///< absent takes the record's default; null is a type fault
    optional,   ///< absent or null is nothing
};

namespace detail {
struct RecordView;
}  // namespace detail

/// An enumeration's name and its variants' names, in declaration order.
struct EnumView {
    const char* name = nullptr;
    std::vector<std::string_view> variants;
};

/// What every field holds, whatever its record: plain functions of the field's own types, with the
/// data member kept in `member`, and the record passed untyped. No per-field closures to instantiate,
/// copy or destroy, and one reader and writer of records for every record type.
struct FieldCore {
    const char* key = nullptr;
    Presence presence = Presence::required;
    void (*read_with)(const FieldCore&, void* record, const Node&, ReadMode) = nullptr;
    Json (*write_with)(const FieldCore&, const void* record) = nullptr;
    /// Appends the field's value as JSON text, as `write_with` and the tree writer would; answers false, having
    /// written nothing, for a null value when `skip_null`. Null for a field made by hand: `write_with` serves.
    bool (*write_text_with)(const FieldCore&, const void* record, std::string& out, bool skip_null) = nullptr;
    /// What the field holds, as `kind_text` names it.
    std::string (*kind)() = nullptr;
    bool skip_when_null = false;
    /// The table of the record the field holds (through optionals and sequences); null for other values.
    detail::RecordView (*record)() = nullptr;
    /// The enumeration the field holds (through optionals and sequences); null for other values.
    EnumView (*enumeration)() = nullptr;
    /// The field's name as the author reads it, and its place on the page (from 1); null and 0 when unnamed.
    const char* label = nullptr;
    /// The name the page's compact views show, where it differs from `label`; null otherwise.
    const char* short_label = nullptr;
    int order = 0;
    const FieldForm* form = nullptr;
    /// The data member's pointer, as bytes.
    alignas(std::max_align_t) unsigned char member[sizeof(std::max_align_t)] = {};
};

/// One field of a record's table.
template <class T>
struct Field : FieldCore {
    void read(T& record, const Node& node, ReadMode mode) const { read_with(*this, &record, node, mode); }
    Json write(const T& record) const { return write_with(*this, &record); }

    /// Absent means the record's default value for this field.
    Field defaulted() && {
        presence = Presence::defaulted;
        return std::move(*this);
    }
    /// Named on the page as `text`, and in its compact views as `short_text` where that is given.
    Field labelled(const char* text, const char* short_text = nullptr) && {
        label = text;
        short_label = short_text;
        return std::move(*this);
    }
    /// Written only when it holds a value.
    Field skip_if_none() && {
        skip_when_null = true;
        return std::move(*this);
    }
};

namespace detail {
/// A record's table without its type: its name and fields, `stride` bytes apart.
struct RecordView {
    const char* name;
    const FieldCore* fields;
    std::size_t count;
    std::size_t stride;
    /// A value holding the record's defaults.
    const void* defaults;

    const FieldCore& field(std::size_t index) const {
        return *reinterpret_cast<const FieldCore*>(reinterpret_cast<const unsigned char*>(fields) + index * stride);
    }
};
}  // namespace detail

template <class T>
struct Record {
    const char* name;
    std::vector<Field<T>> fields;
    T defaults{};

    detail::RecordView view() const {
        static_assert(sizeof(Field<T>) == sizeof(FieldCore), "a field adds nothing to its core");
        return {name, fields.data(), fields.size(), sizeof(Field<T>), &defaults};
    }
};

template <class M>
struct is_optional : std::false_type {};
template <class M>
struct is_optional<std::optional<M>> : std::true_type {};

template <class T>
concept DeclaredRecord = std::is_class_v<T> && requires(const T* tag) {
    { json_record(tag) };
};

/// A record written straight to text declares `void json_text_record(const T*);` beside its `json_record`, as do
/// the records it holds: its fields get text writers. Every other record is written through its tree, byte for
/// byte the same, and its units instantiate no text writer per field.
template <class T>
concept TextRecord = requires(const T* tag) { json_text_record(tag); };

template <class T>
struct is_sequence : std::false_type {};
template <class T>
struct is_sequence<std::vector<T>> : std::true_type {};

/// What a value of type T holds: "string", "number", "boolean", a record's name, "T[]" for a sequence,
/// "T?" for an optional value, a codec's own `kind` and "json" for anything else.
template <class T>
std::string kind_text() {
    if constexpr (std::is_same_v<T, std::string>) return "string";
    else if constexpr (std::is_same_v<T, bool>) return "boolean";
    else if constexpr (std::is_arithmetic_v<T>) return "number";
    else if constexpr (is_optional<T>::value) return kind_text<typename T::value_type>() + "?";
    else if constexpr (is_sequence<T>::value) return kind_text<typename T::value_type>() + "[]";
    else if constexpr (DeclaredEnum<T>) return "string";
    else if constexpr (DeclaredRecord<T>) return json_record(static_cast<const T*>(nullptr)).name;
    else if constexpr (requires { Codec<T>::kind; }) return Codec<T>::kind;  // a value written as one of the above
    else return "json";
}

namespace detail {
/// The record a value of type T is written as, through optionals and sequences.
template <class T>
struct held {
    using type = T;
};
template <class T>
struct held<std::optional<T>> : held<T> {};
template <class T>
struct held<std::vector<T>> : held<T> {};

template <class T>
RecordView held_view() {
    using Held = typename held<T>::type;
    return json_record(static_cast<const Held*>(nullptr)).view();
}

template <class T>
EnumView held_enum() {
    using Held = typename held<T>::type;
    const auto& table = json_enum(static_cast<const Held*>(nullptr));
    EnumView out{table.name, {}};
    for (const auto& variant : table.variants) out.variants.push_back(variant.second);
    return out;
}

/// `held_enum<T>` when T holds an enumeration; null otherwise.
template <class T>
constexpr EnumView (*held_enumeration())() {
    if constexpr (DeclaredEnum<typename held<T>::type>) return &held_enum<T>;
    else return nullptr;
}

/// `held_view<T>` when T holds a record; null otherwise.
template <class T>
constexpr RecordView (*held_record())() {
    if constexpr (DeclaredRecord<typename held<T>::type>) return &held_view<T>;
    else return nullptr;
}

template <class T, class M>
M T::*member_of(const FieldCore& field) {
    M T::*member;
    std::memcpy(&member, field.member, sizeof member);
    return member;
}
template <class T, class M>
void read_member(const FieldCore& field, void* record, const Node& node, ReadMode mode) {
    static_cast<T*>(record)->*member_of<T, M>(field) = Codec<M>::read(node, mode);
}
template <class T, class M>
Json write_member(const FieldCore& field, const void* record) {
    return Codec<M>::write(static_cast<const T*>(record)->*member_of<T, M>(field));
}

/// Whether a value's tree is null: an optional, a free value or a value of a codec without a text writer may be.
template <class M>
bool writes_null(const M& value) {
    if constexpr (is_optional<M>::value) return !value || writes_null(*value);
    else if constexpr (std::is_same_v<M, Json>) return value.is_null();
    else if constexpr (TextCodec<M>) return false;
    else return Codec<M>::write(value).is_null();
}

template <class T, class M>
bool write_member_text(const FieldCore& field, const void* record, std::string& out, bool skip_null) {
    const M& value = static_cast<const T*>(record)->*member_of<T, M>(field);
    if (skip_null && writes_null(value)) return false;
    write_text(out, value);
    return true;
}
}  // namespace detail

/// A field bound to a data member; std::optional members are optional, all others required. The field of a
/// TextRecord writes its value as text; any other leaves that to the tree writer.
template <class T, class M>
Field<T> field(const char* key, M T::*member) {
    static_assert(sizeof member <= sizeof(FieldCore::member), "a data member pointer fits the field");
    Field<T> out;
    out.key = key;
    out.presence = is_optional<M>::value ? Presence::optional : Presence::required;
    out.read_with = &detail::read_member<T, M>;
    out.write_with = &detail::write_member<T, M>;
    if constexpr (TextRecord<T>) out.write_text_with = &detail::write_member_text<T, M>;
    out.kind = &kind_text<M>;
    out.record = detail::held_record<M>();
    out.enumeration = detail::held_enumeration<M>();
    std::memcpy(out.member, &member, sizeof member);
    return out;
}

namespace detail {
/// Thrown when the reader reaches the point where its text broke off; the owner of the document
/// replaces it with the document's syntax error.
struct SyntaxReached {};
[[noreturn]] void throw_missing_field(const char* key, const Node& object);
[[noreturn]] void throw_duplicate_field(const std::string& key, const Node& object, std::size_t key_end);
[[noreturn]] void throw_invalid_length(std::size_t count, const char* record, std::size_t field_count,
                                       const Node& array);
[[noreturn]] void throw_too_many(const Node& array, std::size_t field_count, ReadMode mode);
/// Members to read in value mode: a repeated key keeps only its last occurrence.
std::vector<const Member*> effective_members(const Node& object, ReadMode mode);
}  // namespace detail

namespace detail {
/// Reads an object or array into `out`, which holds the record's defaults: a field left out keeps its
/// default.
void read_record(const RecordView& record, void* out, const Node& node, ReadMode mode);
Json write_record(const RecordView& record, const void* value);
void write_record_text(const RecordView& record, const void* value, std::string& out);
}  // namespace detail

template <DeclaredRecord T>
struct Codec<T> {
    static const Record<T>& table() { return json_record(static_cast<const T*>(nullptr)); }

    static std::string expected_text() { return std::string("struct ") + table().name; }

    static T read(const Node& node, ReadMode mode) {
        const Record<T>& record = table();
        if (node.type == Node::Type::broken) throw_broken(node);
        T out = record.defaults;
        detail::read_record(record.view(), &out, node, mode);
        return out;
    }

    static Json write(const T& value) { return detail::write_record(table().view(), &value); }
    static void write_text(std::string& out, const T& value) { detail::write_record_text(table().view(), &value, out); }
};

// --- entry points -------------------------------------------------------------------

/// Reads a whole text as T; faults are thrown as Error with " at line {} column {}".
template <Readable T>
T from_text(std::string text) {
    Document doc = parse(std::move(text));
    try {
        T value = Codec<T>::read(doc.root, ReadMode{true});
        if (doc.syntax_error) throw *doc.syntax_error;
        return value;
    } catch (const detail::SyntaxReached&) {
        throw Error(doc.located(*doc.syntax_error));
    } catch (const Error& error) {
        throw Error(doc.located(error));
    }
}

/// Reads an already-parsed value as T; faults carry no position.
template <Readable T>
T from_node(const Node& node) {
    try {
        return Codec<T>::read(node, ReadMode{false});
    } catch (const detail::SyntaxReached&) {
        throw Error("EOF while parsing a value");
    } catch (const Error& error) {
        throw Error(error.message());
    }
}

template <class T>
Json to_json(const T& value) {
    return Codec<T>::write(value);
}

/// The JSON text of a value, byte for byte `dump(to_json(value))`, written without the tree where its codecs can.
template <class T>
std::string to_text(const T& value) {
    std::string out;
    write_text(out, value);
    return out;
}

/// The JSON text of a T, written once and carried as text: a command answers it so, and a transport that
/// takes text passes it on unread.
template <class T>
struct Written {
    std::string text;
};

template <class T>
Written<T> written(const T& value) {
    return {to_text(value)};
}

/// Reads a text that the writer wrote back into a value: for a receiver that takes values only.
Json read_written(const std::string& text);

/// Converts a parsed value to a JSON value (repeated keys: the last one wins).
Json to_json_value(const Node& node);

/// Writes a value compactly ({"a":1}); floats as the shortest round-trip text.
std::string dump(const Json& value);
/// Writes a value with two-space indentation, "key": value, [] and {} for empty containers, and no
/// final newline.
std::string dump_pretty(const Json& value);

}  // namespace pagora::json
