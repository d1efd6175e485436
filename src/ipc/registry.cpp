/*
 * Holds the command table and prints it for other tools, and supplies the helpers that handlers
 * use to check and report arguments. `add` fills the table and `find` looks a row up by name.
 * `describe` prints one JSON object per line for each command, while `describe_records` follows
 * the record types those commands mention and prints their fields. Mistakes in the table itself
 * throw `std::logic_error`; a bad call throws `ArgumentError`, whose text names the command.
 */
#include <algorithm>
#include <map>
#include <stdexcept>

#include "ipc/command.h"

namespace pagora::ipc {

void Registry::add(CommandRow row) {
    // Copied first, because the row is moved into the table and the error text still needs the
    // name.
    std::string name = row.name;
    if (!rows_.emplace(name, std::move(row)).second) {
        throw std::logic_error("command registered twice: " + name);
    }
}

const CommandRow* Registry::find(std::string_view name) const {
    auto it = rows_.find(std::string(name));
    return it == rows_.end() ? nullptr : &it->second;
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    out.reserve(rows_.size());
    for (const auto& [name, row] : rows_) out.push_back(name);
    // Sorting gives `describe` the same line order whatever order the table iterates in.
    std::sort(out.begin(), out.end());
    return out;
}

std::string Registry::describe() const {
    std::string lines;
    for (const std::string& name : names()) {
        const CommandRow& row = rows_.at(name);
        json::Json keys = json::Json::array();
        for (std::size_t index = 0; index < row.keys.size(); ++index) {
            // `at` throws if a row has fewer key types than keys, so the two lists must run in
            // parallel.
            keys.push_back(json::Json::array({row.keys[index], row.key_types.at(index)}));
        }
        json::Json line = {{"name", name}, {"keys", std::move(keys)}, {"answer", row.answer},
                           {"fields", row.answer_fields}};
        if (!row.initial.is_null()) line["initial"] = row.initial;
        lines += line.dump();
        lines += '\n';
    }
    return lines;
}

namespace {

const char* presence_text(json::Presence presence) {
    switch (presence) {
    case json::Presence::defaulted: return "defaulted";
    case json::Presence::optional: return "optional";
    default: return "required";
    }
}

}  // namespace

// Walks the record types with a work list: each view taken from `pending` adds the records of its
// own fields. `found` is ordered by name, so the output does not depend on the order of the walk.
std::string Registry::describe_records() const {
    std::map<std::string, json::detail::RecordView> found;
    std::vector<json::detail::RecordView (*)()> pending;
    for (const auto& [name, row] : rows_) {
        // A record that only such commands reach is left out too; one that another command also
        // reaches is still printed.
        if (name.starts_with("dev_")) continue;  // test seams, absent from a product build
        pending.insert(pending.end(), row.records.begin(), row.records.end());
    }
    while (!pending.empty()) {
        json::detail::RecordView view = pending.back()();
        pending.pop_back();
        auto [it, added] = found.emplace(view.name, view);
        if (!added) {
            // Lines are keyed by name alone, so two different records under one name would hide
            // each other. Meeting the same record again is normal.
            if (it->second.fields != view.fields) throw std::logic_error(std::string("two records named ") + view.name);
            // Skipping the fields of a known record is what ends the walk on cycles: if A has a
            // field of B and B one of A, the second A stops here.
            continue;
        }
        for (std::size_t index = 0; index < view.count; ++index) {
            if (auto inner = view.field(index).record) pending.push_back(inner);
        }
    }
    std::string lines;
    for (const auto& [name, view] : found) {
        json::Json fields = json::Json::array();
        for (std::size_t index = 0; index < view.count; ++index) {
            const json::FieldCore& field = view.field(index);
            // A field without a `kind` function is printed as plain "json". The default comes from
            // the record's `defaults`, written by the field's own writer.
            fields.push_back({{"key", field.key},
                              {"type", field.kind ? field.kind() : "json"},
                              {"presence", presence_text(field.presence)},
                              {"skipped_when_null", field.skip_when_null},
                              {"default", field.write_with(field, view.defaults)}});
            // From here on a key is added only when its value is set, so a reader must take a
            // missing key as unset.
            if (field.label) fields.back()["label"] = field.label;
            if (field.short_label) fields.back()["short_label"] = field.short_label;
            if (field.order) fields.back()["order"] = field.order;
            if (field.enumeration) {
                json::EnumView named = field.enumeration();
                fields.back()["enum"] = named.name;
                fields.back()["variants"] = named.variants;
            }
            if (field.form) {
                const json::FieldForm& form = *field.form;
                // The reference stays valid because nothing is appended to `fields` while it is in
                // use.
                json::Json& line = fields.back();
                if (form.placeholder) line["placeholder"] = form.placeholder;
                if (form.info) line["info"] = form.info;
                if (form.rows) line["rows"] = form.rows;
                if (form.section) line["section"] = form.section;
                if (form.beside) line["beside"] = true;
                if (form.sheet) line["sheet"] = form.sheet;
            }
        }
        json::Json line = {{"name", name}, {"fields", std::move(fields)}};
        // Matched by record name; an initial value whose record the walk did not reach is not
        // printed.
        if (auto initial = initial_.find(name); initial != initial_.end()) line["initial"] = initial->second;
        lines += line.dump();
        lines += '\n';
    }
    return lines;
}

// A second value for the same record replaces the first, unlike `add`, which refuses duplicates.
void Registry::add_initial(const std::string& record, json::Json value) { initial_[record] = std::move(value); }

// Builds a key without a name of its own, marked flat, with the fields to leave out.
// `check_left_out` is the check that those names exist in the record.
Key flat_fields(std::initializer_list<const char*> left_out) {
    Key key(nullptr);
    key.left_out.assign(left_out.begin(), left_out.end());
    key.flat = true;
    return key;
}

// Drops each underscore and raises the letter after it: "file_path" gives "filePath" and "_id"
// gives "Id". Several underscores in a row count as one, and a trailing one vanishes.
std::string camel_key(std::string_view field_key) {
    std::string out;
    out.reserve(field_key.size());
    bool upper = false;
    for (char c : field_key) {
        if (c == '_') {
            upper = true;
            continue;
        }
        // Only a to z are raised. The flag is spent on the next character whatever it is, so
        // "line_2d" gives "line2d".
        out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return out;
}

namespace detail {

void throw_key_mismatch(const std::string& command) {
    throw std::logic_error("command " + command + ": argument keys do not match the handler's parameters");
}

void check_left_out(const std::string& command, const Key& key, const std::vector<const char*>& fields) {
    for (const std::string& name : key.left_out) {
        // Compares the text, not the pointers, as one side is a `std::string`. A misspelt name
        // therefore throws instead of silently leaving the field in.
        if (std::none_of(fields.begin(), fields.end(), [&](const char* field) { return name == field; })) {
            throw std::logic_error("command " + command + ": the record has no field " + name + " to leave out");
        }
    }
}

void throw_bytes_payload(const Call& call, std::string_view key) {
    throw ArgumentError(invalid_args(key, call.command,
                                     fmt::format("command {} expected a value for key {} but the IPC call used a "
                                                 "bytes payload",
                                                 call.command, key)));
}

// `inner` is a whole message of its own, so the command appears twice: a missing `id` on `open`
// reads "invalid args `id` for command `open`: command open missing required key id".
std::string invalid_args(std::string_view key, std::string_view command, std::string_view inner) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, inner);
}

void throw_missing_key(const Call& call, std::string_view key) {
    throw ArgumentError(
        invalid_args(key, call.command, fmt::format("command {} missing required key {}", call.command, key)));
}

void throw_missing_state(const Call& call, const char* field) {
    throw ArgumentError(fmt::format(
        "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command",
        field, call.command));
}

const json::Node* lookup(const Call& call, std::string_view key) {
    // A call without arguments, or whose root is not an object, has no keys to search and answers
    // null.
    if (!call.arguments || !call.arguments->root.is_object()) return nullptr;
    return call.arguments->root.find(key);
}

}  // namespace detail

}  // namespace pagora::ipc
