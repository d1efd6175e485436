#include "tools/character_location_item_tools.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "bible/entity_operations.h"
#include "database/access.h"
#include "tools/tool_arguments.h"

namespace pagora::tools {
namespace {

namespace text {
constexpr std::string_view created_character = "Created character '{}'";
constexpr std::string_view filled_character = "Character '{}' already existed — updated with new details";
constexpr std::string_view character_conflict = "A character named '{}' already exists with content.";
constexpr std::string_view updated_character = "Updated '{}' ({})";
constexpr std::string_view no_fields_changed = "no fields changed";
constexpr std::string_view character_not_found = "Character '{}' not found";
constexpr std::string_view invalid_role =
    "Invalid role: '{}'. Use protagonist, antagonist, foil, supporting, minor, or mentioned.";
constexpr std::string_view created_location = "Created location '{}'";
constexpr std::string_view filled_location = "Location '{}' already existed — updated with new details";
constexpr std::string_view location_conflict = "A location named '{}' already exists with content.";
constexpr std::string_view updated_location = "Updated location '{}'";
constexpr std::string_view location_not_found = "Location '{}' not found";
constexpr std::string_view parent_not_found = "Parent location '{}' not found";
constexpr std::string_view created_item = "Created item '{}'";
constexpr std::string_view filled_item = "Item '{}' already existed — updated with new details";
constexpr std::string_view item_conflict = "An item named '{}' already exists with content.";
constexpr std::string_view updated_item = "Updated item '{}'";
constexpr std::string_view item_not_found = "Item '{}' not found";
}  // namespace text

template <class Record>
using TextField = std::pair<std::string_view, std::string Record::*>;

/// The text arguments each tool copies into a field of the same name, in the order of the change list.
constexpr std::array<TextField<Character>, 10> character_fields{{
    {"role", &Character::role},
    {"description", &Character::description},
    {"appearance", &Character::appearance},
    {"personality", &Character::personality},
    {"speaking_style", &Character::speaking_style},
    {"backstory", &Character::backstory},
    {"goals", &Character::goals},
    {"strengths", &Character::strengths},
    {"weaknesses", &Character::weaknesses},
    {"arc_notes", &Character::arc_notes},
}};
constexpr std::array<TextField<Location>, 5> location_fields{{
    {"location_type", &Location::location_type},
    {"description", &Location::description},
    {"mood", &Location::mood},
    {"sensory", &Location::sensory},
    {"history", &Location::history},
}};
constexpr std::array<TextField<Item>, 4> item_fields{{
    {"item_type", &Item::item_type},
    {"description", &Item::description},
    {"provenance", &Item::provenance},
    {"significance", &Item::significance},
}};

constexpr std::array<std::string_view, 6> story_roles{"protagonist", "antagonist", "foil",
                                                      "supporting",  "minor",      "mentioned"};

bool has_content(const Character& c) {
    return !c.description.empty() || !c.personality.empty() || !c.backstory.empty() || !c.goals.empty() ||
           !c.arc_notes.empty();
}
bool has_content(const Location& l) { return !l.description.empty() || !l.mood.empty() || !l.history.empty(); }
bool has_content(const Item& item) {
    return !item.description.empty() || !item.provenance.empty() || !item.significance.empty();
}

/// Every field whose argument is not empty takes the argument; the others keep their text.
template <class Record, std::size_t N>
void apply_text_arguments(Record& record, const JsonValue& arguments, const std::array<TextField<Record>, N>& fields) {
    for (const auto& [key, member] : fields) {
        std::string value = string_arg(arguments, key);
        if (!value.empty()) record.*member = std::move(value);
    }
}

/// Every field takes its argument, empty text included.
template <class Record, std::size_t N>
void set_text_arguments(Record& record, const JsonValue& arguments, const std::array<TextField<Record>, N>& fields) {
    for (const auto& [key, member] : fields) record.*member = string_arg(arguments, key);
}

ToolResult conflict(std::string_view tool, std::string_view message, std::string_view type, const std::string& id,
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

/// The parent named by `parent_location`: its id, nothing for an empty argument, or the failure.
struct ParentLookup {
    std::optional<std::string> id;
    std::optional<ToolResult> failure;
};

ParentLookup find_parent(SQLite::Database& connection, std::string_view tool, const std::string& parent_name) {
    if (parent_name.empty()) return {};
    try {
        auto parent = select_location_by_name(connection, parent_name);
        if (!parent) return {std::nullopt, clean_error_for_model(tool, fmt::format(text::parent_not_found, parent_name))};
        return {parent->id, std::nullopt};
    } catch (const std::exception& error) {
        return {std::nullopt, database_failure(tool, error)};
    }
}

}  // namespace

ToolResult create_character(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_character";
    std::string name = string_arg(arguments, "name");
    std::string role = string_arg(arguments, "role");
    auto existing = lookup_or_nothing([&] { return select_character_by_name(connection, name); });
    if (existing) {
        if (has_content(*existing)) return conflict(tool, text::character_conflict, "character", existing->id, name);
        Character filled = *existing;
        apply_text_arguments(filled, arguments, character_fields);
        filled.name = name;
        if (!role.empty()) filled.role = normalise_role(role);
        try {
            update_character_row(connection, filled);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
        return tool_success(tool, fmt::format(text::filled_character, name), "character", existing->id, name);
    }
    std::string stored_role = role.empty() ? "supporting" : normalise_role(role);
    std::string id;
    auto failed = insert_with_details(
        connection, tool, [&] { return insert_character_row(connection, name, stored_role); },
        [&](Character record) {
            id = record.id;
            set_text_arguments(record, arguments, character_fields);
            record.name = name;
            record.aliases = "[]";
            record.role = stored_role;
            update_character_row(connection, record);
        });
    if (failed) return *failed;
    return tool_success(tool, fmt::format(text::created_character, name), "character", id, name);
}

ToolResult update_character(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "update_character";
    std::string name = string_arg(arguments, "name");
    std::string role = string_arg(arguments, "role");
    // Checked before anything is read, so the model learns the six roles rather than a constraint text.
    if (!role.empty() && std::find(story_roles.begin(), story_roles.end(), role) == story_roles.end()) {
        return clean_error_for_model(tool, fmt::format(text::invalid_role, role));
    }
    std::optional<Character> stored;
    try {
        stored = select_character_by_name(connection, name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!stored) return clean_error_for_model(tool, fmt::format(text::character_not_found, name));
    Character updated = *stored;
    apply_text_arguments(updated, arguments, character_fields);
    if (std::string new_name = string_arg(arguments, "new_name"); !new_name.empty()) updated.name = new_name;
    try {
        update_character_row(connection, updated);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    std::string changes;
    for (const auto& [label, member] : character_fields) {
        if (updated.*member == (*stored).*member) continue;
        if (!changes.empty()) changes += ", ";
        changes += label;
    }
    if (changes.empty()) changes = text::no_fields_changed;
    return tool_success(tool, fmt::format(text::updated_character, name, changes), "character", stored->id, name);
}

ToolResult create_location(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_location";
    std::string name = string_arg(arguments, "name");
    std::string parent_name = string_arg(arguments, "parent_location");
    auto existing = lookup_or_nothing([&] { return select_location_by_name(connection, name); });
    if (existing) {
        if (has_content(*existing)) return conflict(tool, text::location_conflict, "location", existing->id, name);
        Location filled = *existing;
        apply_text_arguments(filled, arguments, location_fields);
        filled.name = name;
        if (!parent_name.empty()) {
            auto parent = lookup_or_nothing([&] { return select_location_by_name(connection, parent_name); });
            if (parent) filled.parent_id = parent->id;
        }
        try {
            update_location_row(connection, filled);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
        return tool_success(tool, fmt::format(text::filled_location, name), "location", existing->id, name);
    }
    ParentLookup parent = find_parent(connection, tool, parent_name);
    if (parent.failure) return *parent.failure;
    std::string id;
    auto failed = insert_with_details(
        connection, tool, [&] { return insert_location_row(connection, name); },
        [&](Location record) {
            id = record.id;
            set_text_arguments(record, arguments, location_fields);
            record.name = name;
            record.aliases = string_arg_or(arguments, "aliases", "[]");
            record.parent_id = parent.id;
            update_location_row(connection, record);
        });
    if (failed) return *failed;
    return tool_success(tool, fmt::format(text::created_location, name), "location", id, name);
}

ToolResult update_location(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "update_location";
    std::string name = string_arg(arguments, "name");
    std::optional<Location> stored;
    try {
        stored = select_location_by_name(connection, name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!stored) return clean_error_for_model(tool, fmt::format(text::location_not_found, name));
    Location updated = *stored;
    apply_text_arguments(updated, arguments, location_fields);
    updated.name = string_arg_or(arguments, "new_name", name);
    if (std::string aliases = string_arg(arguments, "aliases"); !aliases.empty()) updated.aliases = aliases;
    ParentLookup parent = find_parent(connection, tool, string_arg(arguments, "parent_location"));
    if (parent.failure) return *parent.failure;
    if (parent.id) updated.parent_id = parent.id;
    try {
        update_location_row(connection, updated);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(text::updated_location, name), "location", stored->id, name);
}

ToolResult create_item(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_item";
    std::string name = string_arg(arguments, "name");
    std::optional<bool> requires_resolution = bool_arg(arguments, "requires_resolution");
    auto existing = lookup_or_nothing([&] { return select_item_by_name(connection, name); });
    if (existing) {
        if (has_content(*existing)) return conflict(tool, text::item_conflict, "item", existing->id, name);
        Item filled = *existing;
        apply_text_arguments(filled, arguments, item_fields);
        filled.name = name;
        if (requires_resolution) filled.requires_resolution = *requires_resolution;
        try {
            update_item_row(connection, filled);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
        return tool_success(tool, fmt::format(text::filled_item, name), "item", existing->id, name);
    }
    std::string id;
    auto failed = insert_with_details(
        connection, tool, [&] { return insert_item_row(connection, name); },
        [&](Item record) {
            id = record.id;
            set_text_arguments(record, arguments, item_fields);
            record.name = name;
            record.created_date.clear();
            record.requires_resolution = requires_resolution.value_or(false);
            record.introduced_in_scene_id.reset();
            record.resolved_in_scene_id.reset();
            update_item_row(connection, record);
        });
    if (failed) return *failed;
    return tool_success(tool, fmt::format(text::created_item, name), "item", id, name);
}

ToolResult update_item(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "update_item";
    std::string name = string_arg(arguments, "name");
    std::optional<Item> stored;
    try {
        stored = select_item_by_name(connection, name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!stored) return clean_error_for_model(tool, fmt::format(text::item_not_found, name));
    Item updated = *stored;
    apply_text_arguments(updated, arguments, item_fields);
    updated.name = string_arg_or(arguments, "new_name", name);
    if (auto flag = bool_arg(arguments, "requires_resolution")) updated.requires_resolution = *flag;
    try {
        update_item_row(connection, updated);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(text::updated_item, name), "item", stored->id, name);
}

}  // namespace pagora::tools
