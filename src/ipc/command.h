/// The command table: rows of name, argument keys, run mode and handler, registered by each subsystem.
///
/// A subsystem registers its commands from its own folder:
///
///     void register_book_commands(ipc::Registry& registry) {
///         registry.add(ipc::command("add_book", ipc::RunMode::within_call, {"projectId", "name"},
///             [](const std::string& project_id, const std::string& name) { return add_book(...); }));
///     }
///
/// The handler's parameter types say how each key is read: plain values and records through the JSON
/// codecs, std::optional<T> for optional keys (absent or null), ipc::Channel for channel keys (in an
/// optional when the caller may leave it out),
/// ipc::Flat<T> for a record sent as one flat key per field (listed as `ipc::flat_fields(…)`), and
/// `T&` for a managed state (no key). Keys are read in the listed order; the first bad one ends the call
/// with the shell's text and the body does not run. A handler returns a value (written with its codec),
/// a json::Json, json::Written<T> (a T's JSON text, which a transport that takes text sends unread), or
/// nothing (null); it fails by throwing AppError.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ipc/call.h"
#include "ipc/states.h"
#include "json/record.h"

namespace pagora::ipc {

enum class RunMode { within_call, task };

/// A failure before the command body runs, answered with the shell's text.
class ArgumentError : public std::exception {
public:
    explicit ArgumentError(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

/// What a handler invocation sees: the call, the states, and the next key to read.
struct Invocation {
    const Call& call;
    const StateRegistry& states;
    std::size_t next_key = 0;
    /// The answer's JSON text, when the handler answered json::Written<T>; the row's value is then null.
    std::optional<std::string> text;
};

/// A handler parameter read from flat keys of the call, one per field of T's JSON table: the field
/// `arc_notes` is the key `arcNotes`. A field left out keeps the record's default.
template <class T>
struct Flat {
    T record;
};

/// One entry of a row's key list: a key, or the place of a `Flat` parameter's keys with the fields it
/// leaves out.
struct Key {
    Key(const char* key) : name(key) {}  // implicit: a plain key is written as its text
    const char* name = nullptr;
    std::vector<std::string> left_out;
    bool flat = false;
};

/// The keys of the `Flat` parameter at this place: every field of its record but those named.
Key flat_fields(std::initializer_list<const char*> left_out = {});

/// "arcNotes" for "arc_notes".
std::string camel_key(std::string_view field_key);

struct CommandRow {
    std::string name;
    RunMode mode = RunMode::within_call;
    std::vector<std::string> keys;
    /// What each key holds, in the order of `keys`: "string", "number", "boolean", "json", "channel", a
    /// record's name, "T[]" for a sequence and "T?" for an optional key.
    std::vector<std::string> key_types;
    /// What the answer holds, written as a key's type ("null" for nothing), and its fields when it is a
    /// record or a sequence of records.
    std::string answer;
    std::vector<std::string> answer_fields;
    /// The tables of the records the keys and the answer hold; `describe_records` follows their fields.
    std::vector<json::detail::RecordView (*)()> records;
    /// What the command answers while nothing is stored, for the page to fall back on when it cannot ask;
    /// null when the row names none. Its description carries it as "initial".
    json::Json initial;
    /// Reads the arguments, runs the body and answers the call (or leaves the answer's text in the invocation).
    /// Throws ArgumentError before the body.
    std::function<json::Json(Invocation&)> run;
};

class Registry {
public:
    /// Adds a row; a name may be registered only once.
    void add(CommandRow row);
    const CommandRow* find(std::string_view name) const;
    std::vector<std::string> names() const;
    /// One JSON line per row, in name order: its name, its keys with their types, its answer, the answer's
    /// fields and the answer while nothing is stored, when the row names one; the page's command wrappers are
    /// checked against it.
    std::string describe() const;
    /// One JSON line per record the rows' keys and answers hold (the dev_ rows left out), directly or through other records, in
    /// name order: its name and its fields with their types, presence and default values, and for a labelled field
    /// its page label (and the compact views' shorter one), its place on the page and how the page's form and
    /// reference sheet show it.
    std::string describe_records() const;
    /// Names the value a record takes when nothing is stored yet; its description carries it as "initial".
    void add_initial(const std::string& record, json::Json value);

private:
    std::unordered_map<std::string, CommandRow> rows_;
    std::unordered_map<std::string, json::Json> initial_;
};

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view inner);
[[noreturn]] void throw_missing_key(const Call& call, std::string_view key);
[[noreturn]] void throw_missing_state(const Call& call, const char* field);
/// The argument's value, or null when the key is absent (a JSON null counts as present).
const json::Node* lookup(const Call& call, std::string_view key);

template <class T>
concept StateParam = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>> &&
                     std::is_class_v<std::remove_reference_t<T>>;

template <class T>
struct is_flat : std::false_type {};
template <class T>
struct is_flat<Flat<T>> : std::true_type {
    using record_type = T;
};

[[noreturn]] void throw_bytes_payload(const Call& call, std::string_view key);

/// Reads the fields of T whose keys follow in `keys`, in table order; the others keep their defaults.
template <class T>
Flat<T> read_flat(Invocation& inv, const std::vector<std::string>& keys) {
    const json::Record<T>& table = json_record(static_cast<const T*>(nullptr));
    Flat<T> out{table.defaults};
    for (const json::Field<T>& field : table.fields) {
        if (inv.next_key >= keys.size() || keys[inv.next_key] != camel_key(field.key)) continue;
        const std::string& key = keys[inv.next_key++];
        if (inv.call.bytes_payload) throw_bytes_payload(inv.call, key);
        const json::Node* node = lookup(inv.call, key);
        if (!node) {
            if (field.presence == json::Presence::required) throw_missing_key(inv.call, key);
            continue;
        }
        try {
            field.read(out.record, *node, json::ReadMode{false});
        } catch (const json::detail::SyntaxReached&) {
            throw ArgumentError(invalid_args(key, inv.call.command, "EOF while parsing a value"));
        } catch (const json::Error& error) {
            throw ArgumentError(invalid_args(key, inv.call.command, error.message()));
        }
    }
    return out;
}

template <class P>
decltype(auto) read_argument(Invocation& inv, const std::vector<std::string>& keys) {
    using Value = std::remove_cvref_t<P>;
    if constexpr (StateParam<P>) {
        Value* state = inv.states.find<Value>();
        if (!state) throw_missing_state(inv.call, state_field<Value>);
        return static_cast<Value&>(*state);
    } else if constexpr (is_flat<Value>::value) {
        return read_flat<typename is_flat<Value>::record_type>(inv, keys);
    } else if constexpr (std::is_same_v<Value, std::optional<Channel>>) {
        const std::string& key = keys.at(inv.next_key++);
        const json::Node* node = lookup(inv.call, key);
        if (!node || node->is_null()) return Value{};
        Channel channel;
        if (!inv.call.channels || !inv.call.channels(node, channel)) {
            throw ArgumentError(invalid_args(key, inv.call.command,
                                             "invalid type: " + json::describe_found(*node) + ", expected a channel"));
        }
        return Value(std::move(channel));
    } else if constexpr (std::is_same_v<Value, Channel>) {
        const std::string& key = keys.at(inv.next_key++);
        const json::Node* node = lookup(inv.call, key);
        Channel channel;
        if (!inv.call.channels || !inv.call.channels(node, channel)) {
            if (!node) throw_missing_key(inv.call, key);
            throw ArgumentError(invalid_args(key, inv.call.command,
                                             "invalid type: " + json::describe_found(*node) + ", expected a channel"));
        }
        return Value(std::move(channel));
    } else {
        const std::string& key = keys.at(inv.next_key++);
        if (inv.call.bytes_payload) throw_bytes_payload(inv.call, key);
        const json::Node* node = lookup(inv.call, key);
        if constexpr (json::is_optional<Value>::value) {
            if (!node || node->is_null()) return Value{};
        } else {
            if (!node) throw_missing_key(inv.call, key);
        }
        try {
            return Value(json::from_node<Value>(*node));
        } catch (const json::Error& error) {
            throw ArgumentError(invalid_args(key, inv.call.command, error.message()));
        }
    }
}

template <class F>
struct handler_traits : handler_traits<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct handler_traits<R (C::*)(A...) const> {
    using result = R;
    using args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct handler_traits<R (C::*)(A...)> {
    using result = R;
    using args = std::tuple<A...>;
};
template <class R, class... A>
struct handler_traits<R (*)(A...)> {
    using result = R;
    using args = std::tuple<A...>;
};

/// States are held by reference; every other argument by value.
template <class T>
using stored_t = std::conditional_t<StateParam<T>, T, std::remove_cvref_t<T>>;

template <class T>
struct is_written : std::false_type {
    using type = T;
};
template <class T>
struct is_written<json::Written<T>> : std::true_type {
    using type = T;
};
/// What an answer of type R holds: the T of json::Written<T>, R itself otherwise.
template <class R>
using answered_t = typename is_written<std::remove_cvref_t<R>>::type;

template <class F, class... A>
json::Json invoke_handler(F& handler, Invocation& inv, const std::vector<std::string>& keys, std::tuple<A...>*) {
    // Braced initialisation evaluates left to right, so keys are read in the listed order.
    std::tuple<stored_t<A>...> values{read_argument<A>(inv, keys)...};
    using R = typename handler_traits<F>::result;
    if constexpr (std::is_void_v<R>) {
        std::apply(handler, values);
        return nullptr;
    } else if constexpr (std::is_same_v<std::remove_cvref_t<R>, json::Json>) {
        return std::apply(handler, values);
    } else if constexpr (is_written<std::remove_cvref_t<R>>::value) {
        inv.text = std::apply(handler, values).text;
        return nullptr;
    } else {
        return json::to_json(std::apply(handler, values));
    }
}

using json::is_sequence;

/// How a value of type T travels, as the command rows' description names it.
template <class T>
std::string type_text() {
    using Value = std::remove_cvref_t<T>;
    if constexpr (std::is_void_v<Value>) return "null";
    else if constexpr (std::is_same_v<Value, Channel>) return "channel";
    else if constexpr (std::is_same_v<Value, std::optional<Channel>>) return "channel?";
    else return json::kind_text<Value>();
}

/// The keys of the record a value of type T is written as (through optionals and sequences); none otherwise.
template <class T>
std::vector<std::string> record_fields() {
    using Value = std::remove_cvref_t<T>;
    if constexpr (std::is_void_v<Value>) {
        return {};
    } else if constexpr (json::is_optional<Value>::value || is_sequence<Value>::value) {
        return record_fields<typename Value::value_type>();
    } else if constexpr (json::DeclaredRecord<Value>) {
        std::vector<std::string> keys;
        for (const auto& field : json_record(static_cast<const Value*>(nullptr)).fields) keys.emplace_back(field.key);
        return keys;
    } else {
        return {};
    }
}

/// The keys of a row and their types, with each `Flat` place given the keys of its record's fields.
struct RowKeys {
    std::vector<std::string> keys;
    std::vector<std::string> types;
    std::vector<json::detail::RecordView (*)()> records;
};

[[noreturn]] void throw_key_mismatch(const std::string& command);
/// Fails unless every left-out name is a field of the record.
void check_left_out(const std::string& command, const Key& key, const std::vector<const char*>& fields);

/// Adds the table of the record a value of type T holds, if it holds one.
template <class T>
void add_record(std::vector<json::detail::RecordView (*)()>& records) {
    using Value = std::remove_cvref_t<T>;
    if constexpr (!std::is_void_v<Value>) {
        if (auto view = json::detail::held_record<Value>()) records.push_back(view);
    }
}

template <class A>
void add_keys(const std::string& command, const std::vector<Key>& listed, std::size_t& next, RowKeys& out) {
    if constexpr (!StateParam<A>) {
        using Value = std::remove_cvref_t<A>;
        if (next >= listed.size()) throw_key_mismatch(command);
        const Key& key = listed[next++];
        if constexpr (is_flat<Value>::value) {
            using T = typename is_flat<Value>::record_type;
            if (!key.flat) throw_key_mismatch(command);
            std::vector<const char*> fields;
            for (const json::Field<T>& field : json_record(static_cast<const T*>(nullptr)).fields) {
                fields.push_back(field.key);
                bool left = false;
                for (const std::string& name : key.left_out) left = left || name == field.key;
                if (left) continue;
                out.keys.push_back(camel_key(field.key));
                out.types.push_back(field.kind ? field.kind() : "json");
                if (field.record) out.records.push_back(field.record);
            }
            check_left_out(command, key, fields);
        } else {
            if (key.flat) throw_key_mismatch(command);
            out.keys.emplace_back(key.name);
            out.types.push_back(type_text<A>());
            add_record<A>(out.records);
        }
    }
}

template <class... A>
RowKeys row_keys(const std::string& command, const std::vector<Key>& listed, std::tuple<A...>*) {
    RowKeys out;
    std::size_t next = 0;
    (add_keys<A>(command, listed, next, out), ...);
    if (next != listed.size()) throw_key_mismatch(command);
    return out;
}

}  // namespace detail

/// Builds a row from a handler whose parameters are read from `keys` in order.
template <class F>
CommandRow command(std::string name, RunMode mode, std::initializer_list<Key> keys, F handler) {
    using Args = typename detail::handler_traits<F>::args;
    detail::RowKeys row_keys = detail::row_keys(name, std::vector<Key>(keys), static_cast<Args*>(nullptr));
    std::vector<std::string> key_list = row_keys.keys;
    CommandRow row;
    row.name = std::move(name);
    row.mode = mode;
    row.keys = std::move(row_keys.keys);
    row.key_types = std::move(row_keys.types);
    using Result = detail::answered_t<typename detail::handler_traits<F>::result>;
    row.answer = detail::type_text<Result>();
    row.answer_fields = detail::record_fields<Result>();
    row.records = std::move(row_keys.records);
    detail::add_record<Result>(row.records);
    row.run = [handler = std::move(handler), key_list](Invocation& inv) mutable {
        return detail::invoke_handler(handler, inv, key_list, static_cast<Args*>(nullptr));
    };
    return row;
}

}  // namespace pagora::ipc
