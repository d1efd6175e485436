/// A field table's JSON codec and column list. Include it only where a record's codec or columns are
/// made (one file per record family): it instantiates the JSON and column templates.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "database/columns.h"
#include "database/fields.h"
#include "database/records/chat_members.h"
#include "database/records/story_members.h"
#include "json/record.h"

namespace pagora::db {

/// Whether the record's fields come with their members' own types (a for_each_field of its family).
template <class T>
concept TypedFields = requires(const T* record) { for_each_field(record, [](const auto&, auto) {}); };

/// Calls `visit(row, member)` for every row of the table, with the member of its own type: through
/// the record's for_each_field where it has one, otherwise by a dispatch over the member's variant.
template <class T, class Visit>
void visit_fields(const FieldTable<T>& table, Visit&& visit) {
    if constexpr (TypedFields<T>) {
        for_each_field(static_cast<const T*>(nullptr), visit);
    } else {
        for (const FieldRow<T>& row : table.fields) {
            std::visit([&](auto member) { visit(row, member); }, row.member);
        }
    }
}

/// The JSON codec of a record: every field under its key, in the table's order, with its page label and
/// place (the row's own, or its place in the table).
template <class T>
json::Record<T> json_record_from(const FieldTable<T>& table) {
    std::vector<json::Field<T>> fields;
    fields.reserve(table.fields.size());
    visit_fields(table, [&](const FieldRow<T>& row, auto member) {
        fields.push_back(json::field(row.key, member));
        if (!row.label) return;
        fields.back().label = row.page_label ? row.page_label : row.label;
        fields.back().order = row.order ? row.order : static_cast<int>(fields.size());
        fields.back().form = &row.form;
    });
    return json::Record<T>{table.record, std::move(fields)};
}

/// The column list of a record: every field's SELECT expression, read and written as its row says.
template <class T>
Columns<T> columns_from(const FieldTable<T>& table) {
    std::vector<Column<T>> columns;
    columns.reserve(table.fields.size());
    visit_fields(table, [&](const FieldRow<T>& row, auto member) {
        columns.push_back(column(std::string(row.select()), member, row.read, row.write));
        columns.back().stored = table.stored(row);
    });
    return Columns<T>(std::move(columns));
}

/// The INSERT of a record's key (its first field) and of every field of the `use` (a template carries
/// by default); the other columns keep the table's defaults.
template <class T>
RowWrite<T> carried_insert(const FieldTable<T>& table, const Columns<T>& columns, unsigned use = carried) {
    std::vector<std::string_view> names{table.fields.front().key};
    for (const FieldRow<T>& row : table.fields) {
        if (row.uses(use)) names.push_back(row.key);
    }
    return columns.insert(table.table, names);
}

/// The JSON codec of a record that extends T with keys of its own (`own`, read first), such as a
/// template's record: T's fields that a template carries follow under their keys. `required` is the one
/// a file must give; the others keep T's defaults when left out.
template <class Derived, class T>
json::Record<Derived> extended_record(const char* name, std::vector<json::Field<Derived>> own,
                                      const FieldTable<T>& table, std::string_view required) {
    visit_fields(table, [&]<class M>(const FieldRow<T>& row, M T::*base) {
        if (!row.uses(carried)) return;
        M Derived::*member = base;
        json::Field<Derived> field = json::field(row.key, member);
        own.push_back(row.key == required ? std::move(field) : std::move(field).defaulted());
    });
    return json::Record<Derived>{name, std::move(own)};
}

}  // namespace pagora::db
