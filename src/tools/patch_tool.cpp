// The entity patch tool: a targeted edit of one text field of a character, location or item.
// Appends, prepends, replaces or removes a passage in one field; writes at most one row, and only
// when every check has passed.
#include "tools/write_tool_executor.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "text/utf8_text.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"

using pagora::bible::select_character_by_name;
using pagora::bible::select_item_by_name;
using pagora::bible::select_location_by_name;
using pagora::bible::update_character_row;
using pagora::bible::update_item_row;
using pagora::bible::update_location_row;
using pagora::db::Character;
using pagora::db::Item;
using pagora::db::Location;
using pagora::providers::JsonValue;
using pagora::text::trim_unicode_white_space;

namespace pagora::tools {
namespace {

// Names the tool in each result below. The table row at the end spells the same name as its own
// literal, so the two must be changed together.
constexpr std::string_view tool = "patch_entity";

namespace texts {
constexpr std::string_view missing = "Missing required fields: entity_type, name, field, action";
constexpr std::string_view invalid_type = "Invalid entity_type: {}";
// The three not-found texts each take one placeholder, the name asked for. They reach fmt through
// a run-time parameter, so their placeholders are not checked at compile time.
constexpr std::string_view character_not_found = "Character '{}' not found";
constexpr std::string_view location_not_found = "Location '{}' not found";
constexpr std::string_view item_not_found = "Item '{}' not found";
// Takes the field first and the entity type second, the reverse of the "{}.{}" texts below.
constexpr std::string_view invalid_field = "Invalid field '{}' for {}";
constexpr std::string_view replace_needs_find = "replace_section requires 'find' parameter";
constexpr std::string_view remove_needs_find = "remove_section requires 'find' parameter";
constexpr std::string_view replace_not_found = "Could not find text to replace in {}.{}";
constexpr std::string_view remove_not_found = "Could not find text to remove in {}.{}";
constexpr std::string_view invalid_action =
    "Invalid action: {}. Use append, prepend, replace_section, or remove_section";
// Filled with type, field, action and name, as in "Patched character.backstory (append on
// 'Mara')".
constexpr std::string_view patched = "Patched {}.{} ({} on '{}')";
}  // namespace texts

// patch_entity fills this by position, and since every member is a string, a changed order would
// still compile while mixing up the values.
struct Patch {
    std::string entity_type;
    std::string name;
    std::string field;
    std::string action;
    // Not used by remove_section, which needs only the text to find.
    std::string content;
    std::string find;
};

/// The field's text after the action, or the failure text.
std::variant<std::string, std::string> patched_text(const Patch& patch, const std::string& current) {
    using Result = std::variant<std::string, std::string>;
    // Both alternatives of the variant are strings, so only the index tells them apart: 0 holds
    // the new text, 1 the failure. Constructing by type would be ambiguous.
    auto failure = [](std::string text) { return Result(std::in_place_index<1>, std::move(text)); };
    auto done = [](std::string text) { return Result(std::in_place_index<0>, std::move(text)); };
    // The line break is put in only between two texts: "Tall" with "Limps" appended gives
    // "Tall\nLimps", while an empty field becomes just "Limps".
    if (patch.action == "append") return done(current.empty() ? patch.content : current + "\n" + patch.content);
    if (patch.action == "prepend") return done(current.empty() ? patch.content : patch.content + "\n" + current);
    if (patch.action == "replace_section" || patch.action == "remove_section") {
        bool replace = patch.action == "replace_section";
        // An empty search text would match at position 0 and turn a replacement into an insertion
        // at the start, so it is refused first.
        if (patch.find.empty()) return failure(std::string(replace ? texts::replace_needs_find : texts::remove_needs_find));
        // Matches exact bytes, letter case included, and takes the first hit only: replacing "red"
        // with "blue" in "red hat, red coat" gives "blue hat, red coat".
        std::size_t at = current.find(patch.find);
        if (at == std::string::npos) {
            return failure(fmt::format(fmt::runtime(replace ? texts::replace_not_found : texts::remove_not_found),
                                       patch.entity_type, patch.field));
        }
        std::string edited = current;
        edited.replace(at, patch.find.size(), replace ? patch.content : std::string());
        // Only a removal trims, and it trims the ends of the whole field. Taking "Limps." from
        // "Brave. Limps." leaves "Brave.", but taking "B" from "A B C" leaves both inner spaces.
        return done(replace ? edited : std::string(trim_unicode_white_space(edited)));
    }
    return failure(fmt::format(texts::invalid_action, patch.action));
}

/// Finds the record, checks the field, edits it and writes the record back.
template <class Record, class Lookup, class Write>
ToolResult patch_record(const Patch& patch, std::string_view not_found, const db::FieldTable<Record>& table,
                        Lookup&& lookup, Write&& write) {
    // An exception from the lookup becomes a database failure, whereas an empty record means the
    // name was not found; the model gets a different answer for each.
    std::optional<Record> record;
    try {
        record = lookup();
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!record) return clean_error_for_model(tool, fmt::format(fmt::runtime(not_found), patch.name));
    // The table turns the field's name into a pointer to a string member, null when it has no such
    // field. That lets this one body serve all three record types.
    std::string Record::*member = patch_member(table, patch.field);
    if (!member) return clean_error_for_model(tool, fmt::format(texts::invalid_field, patch.field, patch.entity_type));
    auto edited = patched_text(patch, (*record).*member);
    if (edited.index() == 1) return clean_error_for_model(tool, std::get<1>(edited));
    // The whole record is copied and one member changed, because the write takes a full record;
    // the other fields go back as they were read.
    Record updated = *record;
    updated.*member = std::move(std::get<0>(edited));
    try {
        // The only write, reached after the name, field, action and search text have all passed.
        write(updated);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(texts::patched, patch.entity_type, patch.field, patch.action, patch.name),
                        patch.entity_type, record->id, patch.name);
}

}  // namespace

// Gathers the arguments and picks the lookup, field table and write for the entity type;
// patch_record does the rest. The context is unnamed because nothing here uses it.
ToolResult patch_entity(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    Patch patch{string_arg(arguments, "entity_type"), string_arg(arguments, "name"),    string_arg(arguments, "field"),
                string_arg(arguments, "action"),      string_arg(arguments, "content"), string_arg(arguments, "find")};
    // An empty string counts as missing. Content and find are not checked here, as whether they
    // matter depends on the action.
    if (patch.entity_type.empty() || patch.name.empty() || patch.field.empty() || patch.action.empty()) {
        return clean_error_for_model(tool, texts::missing);
    }
    // Types are compared exactly, so "Character" with a capital falls through to the invalid-type
    // answer.
    if (patch.entity_type == "character") {
        return patch_record(
            patch, texts::character_not_found, db::character_fields(),
            [&] { return select_character_by_name(connection, patch.name); },
            [&](const Character& c) { update_character_row(connection, c); });
    }
    if (patch.entity_type == "location") {
        return patch_record(
            patch, texts::location_not_found, db::location_fields(),
            [&] { return select_location_by_name(connection, patch.name); },
            [&](const Location& l) { update_location_row(connection, l); });
    }
    if (patch.entity_type == "item") {
        return patch_record(
            patch, texts::item_not_found, db::item_fields(), [&] { return select_item_by_name(connection, patch.name); },
            [&](const Item& item) { update_item_row(connection, item); });
    }
    return clean_error_for_model(tool, fmt::format(texts::invalid_type, patch.entity_type));
}

namespace {

// Gives, for example, Patching backstory "Mara"; the words "field" and "entity" are the fallbacks
// handed to text_or.
std::string patch_entity_label(const JsonValue& arguments) {
    return fmt::format("Patching {} \"{}\"", text_or(arguments, "field", "field"), text_or(arguments, "name", "entity"));
}

}  // namespace

std::span<const ToolRow> patch_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // The parts touched are fixed for the row, 8 + 16 + 32 = 56, whichever type a call patches.
    // The allowed types and actions listed here must match the strings compared in patch_entity
    // and patched_text.
    static const ToolRow rows[] = {
        {"patch_entity",
         {"Make a targeted edit to a single field on an existing entity WITHOUT rewriting the entire field. Use "
          "this instead of update_character/update_location/update_item when you only need to add, remove, or "
          "modify a specific part of a field (e.g. add a bullet point to backstory, remove an outdated detail "
          "from description, correct a name in arc_notes). This is much more efficient than replacing an entire "
          "field value."},
         {
             {"entity_type", string, required, {"character", "location", "item"}, "Type of entity to patch"},
             {"name", string, required, {}, "Name of the entity to patch"},
             {"field", string, required, {},
              "Which field to patch (e.g. description, backstory, personality, mood, sensory, history, etc.)"},
             {"action", string, required, {"append", "prepend", "replace_section", "remove_section"},
              "How to apply the patch: append adds to end, prepend adds to start, replace_section finds and "
              "replaces matching text, remove_section finds and removes matching text"},
             {"content", string, required, {},
              "The content to add (for append/prepend) or the NEW text (for replace_section)"},
             {"find", string, optional, {},
              "Text to find in the field (required for replace_section and remove_section). Matches the first "
              "occurrence."},
         },
         {.body = patch_entity, .activity = patch_entity_label, .offered_at = 11,
          .touches = part::characters | part::locations | part::items,
          .labels = {{"name", "Name"}}}},
    };
    return rows;
}

}  // namespace pagora::tools
