#include <algorithm>
#include <stdexcept>

#include "ipc/command.h"

namespace pagora::ipc {

void Registry::add(CommandRow row) {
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
    std::sort(out.begin(), out.end());
    return out;
}

std::string Registry::describe() const {
    std::string lines;
    for (const std::string& name : names()) {
        const CommandRow& row = rows_.at(name);
        json::Json keys = json::Json::array();
        for (std::size_t index = 0; index < row.keys.size(); ++index) {
            keys.push_back(json::Json::array({row.keys[index], row.key_types.at(index)}));
        }
        json::Json line = {{"name", name}, {"keys", std::move(keys)}, {"answer", row.answer},
                           {"fields", row.answer_fields}};
        lines += line.dump();
        lines += '\n';
    }
    return lines;
}

Key flat_fields(std::initializer_list<const char*> left_out) {
    Key key(nullptr);
    key.left_out.assign(left_out.begin(), left_out.end());
    key.flat = true;
    return key;
}

std::string camel_key(std::string_view field_key) {
    std::string out;
    out.reserve(field_key.size());
    bool upper = false;
    for (char c : field_key) {
        if (c == '_') {
            upper = true;
            continue;
        }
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
    if (!call.arguments || !call.arguments->root.is_object()) return nullptr;
    return call.arguments->root.find(key);
}

}  // namespace detail

}  // namespace pagora::ipc
