/// The JSON codec and the fresh value of a record declared as settings rows (settings/setting_rows.h).
#pragma once

#include <string>
#include <variant>

#include "json/record.h"
#include "settings/setting_rows.h"

namespace pagora::settings {

namespace detail {
/// The initial value as JSON, read by the member's own codec.
template <class T, class M>
void set_initial(T& record, M T::*member, const Initial& initial) {
    json::Json value = std::visit(
        [](auto held) -> json::Json {
            if constexpr (std::is_same_v<decltype(held), std::monostate>) return nullptr;
            else return held;
        },
        initial);
    record.*member = json::from_text<M>(json::dump(value));
}
}  // namespace detail

/// The record as a fresh install holds it: every field at its initial value.
template <class T, class Rows>
T fresh_record(const Rows& rows) {
    T record{};
    for (const auto& row : rows) {
        if (std::holds_alternative<std::monostate>(row.initial)) continue;
        std::visit([&](auto member) { detail::set_initial(record, member, row.initial); }, row.member);
    }
    return record;
}

/// The record's JSON table: the keys in row order; an absent key as its row says.
template <class T, class Rows>
json::Record<T> record_from_rows(const char* name, const Rows& rows) {
    json::Record<T> record{name, {}};
    for (const auto& row : rows) {
        json::Field<T> field = std::visit([&](auto member) { return json::field(row.key, member); }, row.member);
        if (row.absent != Absent::refused) field = std::move(field).defaulted();
        if (row.label) {
            field = std::move(field).labelled(row.label, row.short_label);
            field.order = static_cast<int>(record.fields.size()) + 1;
        }
        record.fields.push_back(std::move(field));
        if (row.absent == Absent::initial && !std::holds_alternative<std::monostate>(row.initial)) {
            std::visit([&](auto member) { detail::set_initial(record.defaults, member, row.initial); }, row.member);
        }
    }
    return record;
}

/// Gives every empty text of a `blank_is_initial` row its fresh value.
template <class T, class Rows>
void fill_blanks(T& record, const Rows& rows) {
    for (const auto& row : rows) {
        std::string T::*text = row.text_member();
        if (row.blank_is_initial && text && (record.*text).empty()) detail::set_initial(record, text, row.initial);
    }
}

}  // namespace pagora::settings
