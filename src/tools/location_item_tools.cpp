// The write tools of the story bible's places and objects: creates that fill in an empty record or
// refuse one with content, and updates by name.
#include "tools/write_tool_executor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "tools/bible_record_tools.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"

using pagora::bible::insert_item_row;
using pagora::bible::insert_location_row;
using pagora::bible::select_item_by_name;
using pagora::bible::select_location_by_name;
using pagora::bible::update_item_row;
using pagora::bible::update_location_row;
using pagora::db::Item;
using pagora::db::Location;
using pagora::providers::JsonValue;

namespace pagora::tools {
namespace {

using namespace bible_records;

namespace texts {
// Creates and updates locations and items, and describes these four tools in a table that ties
// each name to its body, labels and card. A create first looks for a record of the same name: one
// with content is refused, one without is filled in, and otherwise a row is inserted and then
// completed by an update. An update loads the stored record, changes a copy and writes that back
// whole, so whatever the arguments leave alone keeps its stored value. Parents are resolved before
// a new row is inserted or an update written, so an unknown parent leaves no half-finished record
// behind.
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
}  // namespace texts

// Decides whether a create may fill in an existing record. Only these three texts count: a
// location that has nothing but aliases and a parent is still treated as empty.
bool has_content(const Location& l) { return !l.description.empty() || !l.mood.empty() || !l.history.empty(); }
// The item counterpart; an item whose requires_resolution is set but whose three texts are blank
// still counts as empty and can be filled in.
bool has_content(const Item& item) {
    return !item.description.empty() || !item.provenance.empty() || !item.significance.empty();
}


/// The parent named by `parent_location`: its id, nothing for an empty argument, or the failure.
struct ParentLookup {
    // Unset both when no parent was named and when the lookup failed, so callers must check
    // failure before reading it.
    std::optional<std::string> id;
    // At most one of the two members is set; when both are empty, the call simply named no parent.
    std::optional<ToolResult> failure;
};

// Looks the parent up by name and keeps three outcomes apart: nothing asked for, no such location,
// and a query that threw. The last two come back as a finished ToolResult that the caller returns
// unchanged.
ParentLookup find_parent(SQLite::Database& connection, std::string_view tool, const std::string& parent_name) {
    if (parent_name.empty()) return {};
    try {
        auto parent = select_location_by_name(connection, parent_name);
        if (!parent) return {std::nullopt, clean_error_for_model(tool, fmt::format(texts::parent_not_found, parent_name))};
        return {parent->id, std::nullopt};
    } catch (const std::exception& error) {
        return {std::nullopt, database_failure(tool, error)};
    }
}


}  // namespace

// Takes one of two paths depending on whether the name is already stored. The body does not test
// for an empty name itself; its table row lists "name" as required.
ToolResult create_location(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_location";
    std::string name = string_arg(arguments, "name");
    std::string parent_name = string_arg(arguments, "parent_location");
    auto existing = lookup_or_nothing([&] { return select_location_by_name(connection, name); });
    if (existing) {
        // Checked before anything is copied or written, so a described location is never
        // overwritten by a create. The result carries the existing id.
        if (has_content(*existing)) return conflict(tool, texts::location_conflict, "location", existing->id, name);
        // Starting from the stored record keeps its id, so the update below reaches the same row.
        Location filled = *existing;
        apply_text_arguments(filled, arguments, db::location_fields());
        filled.name = name;
        if (!parent_name.empty()) {
            auto parent = lookup_or_nothing([&] { return select_location_by_name(connection, parent_name); });
            // On this path an unknown parent leaves the stored one in place and the fill goes on,
            // whereas the path for a new location returns an error.
            if (parent) filled.parent_id = parent->id;
        }
        try {
            update_location_row(connection, filled);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
        return tool_success(tool, fmt::format(texts::filled_location, name), "location", existing->id, name);
    }
    // Must come before the insert: failing afterwards would leave a bare location with the
    // requested name in the database.
    ParentLookup parent = find_parent(connection, tool, parent_name);
    if (parent.failure) return *parent.failure;
    // Filled inside the second callback, since the row has no id until it is inserted; read it
    // only after the failure check below.
    std::string id;
    // The first callback inserts a row with just the name, the second receives the record and
    // writes the details. Both capture locals by reference, which holds because they are used
    // during this call.
    auto failed = insert_with_details(
        connection, tool, [&] { return insert_location_row(connection, name); },
        [&](Location record) {
            id = record.id;
            set_text_arguments(record, arguments, db::location_fields());
            record.name = name;
            // A new location without aliases gets "[]", an empty JSON array, so the column holds
            // the same format as a filled one.
            record.aliases = string_arg_or(arguments, "aliases", "[]");
            record.parent_id = parent.id;
            update_location_row(connection, record);
        });
    if (failed) return *failed;
    return tool_success(tool, fmt::format(texts::created_location, name), "location", id, name);
}

// Finds the location by its current name and writes back a changed copy. Unlike the creates, it
// reports a failed lookup as a database failure instead of going on as if nothing was found.
ToolResult update_location(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "update_location";
    std::string name = string_arg(arguments, "name");
    std::optional<Location> stored;
    try {
        stored = select_location_by_name(connection, name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!stored) return clean_error_for_model(tool, fmt::format(texts::location_not_found, name));
    Location updated = *stored;
    apply_text_arguments(updated, arguments, db::location_fields());
    // Without a new name the current one is kept. With name "Inn" and new_name "Tavern" the row is
    // saved as "Tavern", while the message and the result still say "Inn", the name the call used.
    updated.name = string_arg_or(arguments, "new_name", name);
    // An empty argument counts as not given; to remove all aliases the model has to send "[]",
    // which is not an empty string.
    if (std::string aliases = string_arg(arguments, "aliases"); !aliases.empty()) updated.aliases = aliases;
    ParentLookup parent = find_parent(connection, tool, string_arg(arguments, "parent_location"));
    if (parent.failure) return *parent.failure;
    // Set only when a parent was named and found, so leaving out parent_location does not detach
    // the location from its present parent.
    if (parent.id) updated.parent_id = parent.id;
    try {
        update_location_row(connection, updated);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(texts::updated_location, name), "location", stored->id, name);
}

// Follows the same two paths as create_location, without a parent to resolve.
ToolResult create_item(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_item";
    std::string name = string_arg(arguments, "name");
    // Kept optional so that "not given" differs from false: filling in an existing item leaves its
    // flag alone when the argument is absent, while a new item falls back to false.
    std::optional<bool> requires_resolution = bool_arg(arguments, "requires_resolution");
    auto existing = lookup_or_nothing([&] { return select_item_by_name(connection, name); });
    if (existing) {
        if (has_content(*existing)) return conflict(tool, texts::item_conflict, "item", existing->id, name);
        Item filled = *existing;
        apply_text_arguments(filled, arguments, db::item_fields());
        filled.name = name;
        if (requires_resolution) filled.requires_resolution = *requires_resolution;
        try {
            update_item_row(connection, filled);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
        return tool_success(tool, fmt::format(texts::filled_item, name), "item", existing->id, name);
    }
    std::string id;
    auto failed = insert_with_details(
        connection, tool, [&] { return insert_item_row(connection, name); },
        [&](Item record) {
            // Copied out here because the record is passed by value and ends with the callback.
            id = record.id;
            set_text_arguments(record, arguments, db::item_fields());
            record.name = name;
            // The date and both scene links are emptied on the copy, so the update is handed none
            // of the values that came with the inserted record.
            record.created_date.clear();
            record.requires_resolution = requires_resolution.value_or(false);
            record.introduced_in_scene_id.reset();
            record.resolved_in_scene_id.reset();
            update_item_row(connection, record);
        });
    if (failed) return *failed;
    return tool_success(tool, fmt::format(texts::created_item, name), "item", id, name);
}

// Has the same order as update_location: load, copy, change, write. A missing item is an error and
// is not created.
ToolResult update_item(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "update_item";
    std::string name = string_arg(arguments, "name");
    std::optional<Item> stored;
    try {
        stored = select_item_by_name(connection, name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!stored) return clean_error_for_model(tool, fmt::format(texts::item_not_found, name));
    Item updated = *stored;
    apply_text_arguments(updated, arguments, db::item_fields());
    updated.name = string_arg_or(arguments, "new_name", name);
    // Tests whether the argument is present, not its value, so an explicit false clears the flag
    // and an absent argument keeps it.
    if (auto flag = bool_arg(arguments, "requires_resolution")) updated.requires_resolution = *flag;
    try {
        update_item_row(connection, updated);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(texts::updated_item, name), "item", stored->id, name);
}

namespace {

// The label and proposal functions see only the arguments and no connection, so they can describe
// a call without looking at the stored record.
std::string create_location_label(const JsonValue& arguments) {
    return named_label("Creating", "location", arguments, "location");
}

std::string update_location_label(const JsonValue& arguments) {
    return named_label("Updating", "location", arguments, "location");
}

std::string create_item_label(const JsonValue& arguments) { return named_label("Creating", "item", arguments, "item"); }

std::string update_item_label(const JsonValue& arguments) { return named_label("Updating", "item", arguments, "item"); }

std::string create_location_proposal(const JsonValue& arguments) {
    // The name is set in Markdown bold, with "unnamed" as the fallback text.
    return fmt::format("Create a location named **{}**", text_or(arguments, "name", "unnamed"));
}

std::string create_item_proposal(const JsonValue& arguments) {
    return fmt::format("Create an item named **{}**", text_or(arguments, "name", "unnamed"));
}

}  // namespace

namespace {

// Built on the first call and kept in a static vector, so the returned span stays valid and later
// calls do no work. The create and update rows of locations share this list.
std::span<const CardField> location_card() {
    static const std::vector<CardField> fields = bible_records::card_fields(db::location_fields());
    return fields;
}
std::span<const CardField> item_card() {
    static const std::vector<CardField> fields = bible_records::card_fields(db::item_fields());
    return fields;
}
// The argument list is derived from the same field table that the bodies pass to
// apply_text_arguments and set_text_arguments, so what is offered and what is read stay in step.
// The flag is false for the create lists and true for the update lists.
std::span<const ArgumentRow> create_location_fields() {
    static const std::vector<ArgumentRow> arguments = field_arguments(db::location_fields(), false);
    return arguments;
}
std::span<const ArgumentRow> update_location_fields() {
    static const std::vector<ArgumentRow> arguments = field_arguments(db::location_fields(), true);
    return arguments;
}
std::span<const ArgumentRow> create_item_fields() {
    static const std::vector<ArgumentRow> arguments = field_arguments(db::item_fields(), false);
    return arguments;
}
std::span<const ArgumentRow> update_item_fields() {
    static const std::vector<ArgumentRow> arguments = field_arguments(db::item_fields(), true);
    return arguments;
}

}  // namespace

// Lists by hand only the arguments that identify or rename a record; the others come from the
// functions at the end of each row.
std::span<const ToolRow> location_item_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Designated initializers must follow the member order of their struct, and a member left out
    // takes its default. The create rows have a proposal, open a card group and use apply_rank 0;
    // the update rows have a review_key instead and use 1. The values of offered_at run from 7 to
    // 10 in row order. The field and card functions are named without being called, so setting up
    // this table does not build their lists.
    static const ToolRow rows[] = {
        {"create_location",
         {"Create a new location in the project.",
          "",
          "IMPORTANT: All fields are structured reference notes, NOT prose. Use bullet points, short phrases, "
          "and concise descriptions. Each field should be under 200 words.",
          "",
          "For complex locations (e.g. a house with many rooms, a ship with multiple decks): create one parent "
          "location with a brief overview and key features, then create SEPARATE child locations for "
          "significant rooms/areas using parent_location. This keeps each entry scannable and avoids bloated "
          "descriptions."},
         {
             {"name", string, required, {}, "The location's name"},
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = create_location,
          .activity = create_location_label, .proposal = create_location_proposal, .apply_rank = 0, .offered_at = 7,
          .touches = part::locations,
          .title = "New Location", .card = {{"name", "Name"}}, .labels = {{"mood", "Mood"}},
          .place = CardPlace::opens_group}, create_location_fields, location_card},
        {"create_item",
         {"Create a new item in the project — a plot device, clue, weapon, or significant object. Set "
          "requires_resolution to true if this item represents a plot thread that needs to be closed later (e.g. "
          "a clue that must be investigated, a weapon that must be found, a key that must be used).",
          "",
          "IMPORTANT: All fields are structured reference notes, NOT prose. Use bullet points and concise "
          "statements. Each field should be under 150 words."},
         {
             {"name", string, required, {}, "The item's name"},
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = create_item,
          .activity = create_item_label, .proposal = create_item_proposal, .apply_rank = 0, .offered_at = 8,
          .touches = part::items,
          .title = "New Item", .card = {{"name", "Name"}}, .place = CardPlace::opens_group}, create_item_fields, item_card},
        {"update_location",
         {"Update one or more fields on an existing location. Only include fields you want to change. Use "
          "new_name to rename a location.",
          "",
          "IMPORTANT: All fields are structured reference notes, NOT prose. Use bullet points and concise "
          "factual statements. Each field should be under 200 words. If you are updating a field, write the "
          "COMPLETE new value for that field (it replaces the old value). For small targeted edits, prefer "
          "patch_entity instead.",
          "",
          "If the location has grown very complex, consider creating child locations instead of stuffing "
          "everything into one entry."},
         {
             {"name", string, required, {}, "Location's current name (used to find it — required)"},
             {"new_name", string, optional, {}, "New name for the location (only if renaming)"},
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = update_location,
          .activity = update_location_label, .review_key = name_key, .apply_rank = 1, .offered_at = 9,
          .touches = part::locations,
          .title = "Update Location", .card = {{"name", "Name"}},
          .labels = {{"mood", "Mood"}}}, update_location_fields, location_card},
        {"update_item",
         {"Update one or more fields on an existing item. Only include fields you want to change. Use new_name "
          "to rename an item.",
          "",
          "IMPORTANT: All fields are structured reference notes, NOT prose. Use bullet points and concise "
          "statements. Each field should be under 150 words. For small targeted edits, prefer patch_entity "
          "instead."},
         {
             {"name", string, required, {}, "Item's current name (used to find it — required)"},
             {"new_name", string, optional, {}, "New name for the item (only if renaming)"},
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = update_item,
          .activity = update_item_label, .review_key = name_key, .apply_rank = 1, .offered_at = 10,
          .touches = part::items,
          .title = "Update Item", .card = {{"name", "Name"}}}, update_item_fields, item_card},
    };
    return rows;
}


}  // namespace pagora::tools
