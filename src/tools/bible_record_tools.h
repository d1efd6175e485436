/// What the write tools of characters, locations and items share: the text fields an argument fills,
/// the answer to a create that meets a record with content, and a record inserted with its details.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "database/access.h"
#include "text/utf8_text.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"

namespace pagora::tools::bible_records {

/// Every text field the tools set (by its table) whose argument is not empty takes the argument; the
/// others keep their text.
template <class Record>
void apply_text_arguments(Record& record, const providers::JsonValue& arguments, const db::FieldTable<Record>& table) {
    for (const db::FieldRow<Record>& row : table.fields) {
        std::string Record::*member = row.text_member();
        if (!member || !row.uses(db::tool_set)) continue;
        std::string value = string_arg(arguments, row.key);
        if (!value.empty()) record.*member = std::move(value);
    }
}

/// Every text field the tools set takes its argument, empty text included.
template <class Record>
void set_text_arguments(Record& record, const providers::JsonValue& arguments, const db::FieldTable<Record>& table) {
    for (const db::FieldRow<Record>& row : table.fields) {
        std::string Record::*member = row.text_member();
        if (member && row.uses(db::tool_set)) record.*member = string_arg(arguments, row.key);
    }
}

/// The optional arguments of the record's fields that the create tool (or the update tool) offers:
/// those with a hint for it, described by the hint. The update tool offers them in the table's order,
/// the create tool its ranked ones first.
template <class Record>
std::vector<ArgumentRow> field_arguments(const db::FieldTable<Record>& table, bool update) {
    // Rank 0 is "unranked": offered after every ranked field.
    int last_rank = 0;
    for (const db::FieldRow<Record>& row : table.fields) last_rank = std::max(last_rank, update ? 0 : row.create_rank);
    std::vector<const db::FieldRow<Record>*> offered;
    for (int rank = 1; rank <= last_rank + 1; ++rank) {
        for (const db::FieldRow<Record>& row : table.fields) {
            int place = update || !row.create_rank ? last_rank + 1 : row.create_rank;
            if (place == rank && (update ? row.update_hint : row.create_hint)) offered.push_back(&row);
        }
    }
    std::vector<ArgumentRow> arguments;
    for (const db::FieldRow<Record>* row : offered) {
        ArgumentType type = std::holds_alternative<bool Record::*>(row->member) ? ArgumentType::boolean
                            : row->sql_type() == db::SqlType::text             ? ArgumentType::string
                                                                               : ArgumentType::integer;
        arguments.push_back({row->argument_name(), type, Presence::optional, row->choices,
                             update ? row->update_hint : row->create_hint});
    }
    return arguments;
}

/// The fields the tools set, as their cards show them: in the page's order, with the page's labels.
template <class Record>
std::vector<CardField> card_fields(const db::FieldTable<Record>& table) {
    std::vector<std::pair<int, CardField>> placed;
    for (std::size_t index = 0; index < table.fields.size(); ++index) {
        const db::FieldRow<Record>& row = table.fields[index];
        if (!row.uses(db::tool_set) || !row.label) continue;
        int order = row.order ? row.order : static_cast<int>(index) + 1;
        placed.push_back({order, {row.key, row.page_label ? row.page_label : row.label}});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CardField> fields;
    for (const auto& [order, field] : placed) fields.push_back(field);
    return fields;
}

inline ToolResult conflict(std::string_view tool, std::string_view message, std::string_view type, const std::string& id,
                    const std::string& name) {
    ToolResult result{std::string(tool), false, fmt::format(fmt::runtime(message), name), std::string(type), id, name,
                      std::nullopt};
    result.data.emplace()["conflict"] = true;
    return result;
}

/// Inserts a record and writes its details as one unit: a failure of either leaves no record behind.
template <class Insert, class Details>
std::optional<ToolResult> insert_with_details(SQLite::Database& connection, std::string_view tool, Insert&& insert,
                                              Details&& details) {
    try {
        db::Transaction unit(connection);
        auto record = insert();
        details(record);
        unit.commit();
        return std::nullopt;
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
}

/// Two queued updates of one record by name: the later one stands.
inline std::optional<std::string> name_key(const providers::JsonValue& arguments) {
    std::string name = text_or(arguments, "name", "");
    if (name.empty()) return std::nullopt;
    return text::to_lower_unicode(name);
}

}  // namespace pagora::tools::bible_records
