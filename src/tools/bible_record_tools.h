/// What the write tools of characters, locations and items share: the text fields an argument fills,
/// the answer to a create that meets a record with content, and a record inserted with its details.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "database/access.h"
#include "text/utf8_text.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"

namespace pagora::tools::bible_records {

template <class Record>
using TextField = std::pair<std::string_view, std::string Record::*>;

/// Every field whose argument is not empty takes the argument; the others keep their text.
template <class Record, std::size_t N>
void apply_text_arguments(Record& record, const providers::JsonValue& arguments, const std::array<TextField<Record>, N>& fields) {
    for (const auto& [key, member] : fields) {
        std::string value = string_arg(arguments, key);
        if (!value.empty()) record.*member = std::move(value);
    }
}

/// Every field takes its argument, empty text included.
template <class Record, std::size_t N>
void set_text_arguments(Record& record, const providers::JsonValue& arguments, const std::array<TextField<Record>, N>& fields) {
    for (const auto& [key, member] : fields) record.*member = string_arg(arguments, key);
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
