// The write tools of the story bible's people, places and objects: creates that fill in an empty
// record or refuse one with content, and updates by name.
#include "tools/write_tool_executor.h"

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
#include "text/utf8_text.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"

namespace pagora::tools {
namespace {

namespace text {
// The placeholder takes a name in these messages, except that invalid_role takes the refused role
// and updated_character takes a change list as well. Inside this namespace text:: finds these
// constants before it would find pagora::text.
constexpr std::string_view created_character = "Created character '{}'";
constexpr std::string_view filled_character = "Character '{}' already existed — updated with new details";
// The three conflict messages reach fmt through a parameter of conflict, so their placeholder is
// not checked at compile time. Keep exactly one, for the name.
constexpr std::string_view character_conflict = "A character named '{}' already exists with content.";
// The second placeholder takes labels such as "role, goals", or no_fields_changed when the list is
// empty.
constexpr std::string_view updated_character = "Updated '{}' ({})";
constexpr std::string_view no_fields_changed = "no fields changed";
constexpr std::string_view character_not_found = "Character '{}' not found";
// The roles are spelled out here and again in story_roles and in the create_character row; a new
// role has to be added in all three.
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

// An argument name paired with a pointer to the string member it fills, so that one loop can serve
// characters, locations and items. The name must equal the argument's name in the tool rows at the
// end.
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
// aliases and parent_location are missing on purpose of the loops: aliases starts as "[]" instead
// of empty text, and a parent is given by name but stored as an id.
constexpr std::array<TextField<Location>, 5> location_fields{{
    {"location_type", &Location::location_type},
    {"description", &Location::description},
    {"mood", &Location::mood},
    {"sensory", &Location::sensory},
    {"history", &Location::history},
}};
// requires_resolution is a bool and does not fit a pointer to a string member, so the item tools
// set it themselves.
constexpr std::array<TextField<Item>, 4> item_fields{{
    {"item_type", &Item::item_type},
    {"description", &Item::description},
    {"provenance", &Item::provenance},
    {"significance", &Item::significance},
}};

// Compared exactly and with case, so update_character refuses "Foil". create_character does not
// consult this list; it passes the role through normalise_role.
constexpr std::array<std::string_view, 6> story_roles{"protagonist", "antagonist", "foil",
                                                      "supporting",  "minor",      "mentioned"};

// Decides whether create_character may fill an existing record or must refuse. Role, appearance,
// speaking style, strengths and weaknesses do not count: a character with nothing but an
// appearance is still filled, and a new appearance argument then replaces the old one.
bool has_content(const Character& c) {
    return !c.description.empty() || !c.personality.empty() || !c.backstory.empty() || !c.goals.empty() ||
           !c.arc_notes.empty();
}
// Type, sensory details, aliases and parent do not count as content, so a location that has just
// been placed under a parent can still be filled in by create_location.
bool has_content(const Location& l) { return !l.description.empty() || !l.mood.empty() || !l.history.empty(); }
// The item type and the resolution flag do not count, so an item carrying nothing else can still
// be filled in.
bool has_content(const Item& item) {
    return !item.description.empty() || !item.provenance.empty() || !item.significance.empty();
}

/// Every field whose argument is not empty takes the argument; the others keep their text.
template <class Record, std::size_t N>
void apply_text_arguments(Record& record, const JsonValue& arguments, const std::array<TextField<Record>, N>& fields) {
    for (const auto& [key, member] : fields) {
        std::string value = string_arg(arguments, key);
        // Empty text cannot clear a field through this function: stored goals stay when the
        // argument is "". That is what lets updates send just the fields they change.
        if (!value.empty()) record.*member = std::move(value);
    }
}

/// Every field takes its argument, empty text included.
template <class Record, std::size_t N>
void set_text_arguments(Record& record, const JsonValue& arguments, const std::array<TextField<Record>, N>& fields) {
    // Meant for a record that was inserted a moment ago. On an older one it would blank the fields
    // whose arguments are empty, which is why the fill and update paths use apply_text_arguments.
    for (const auto& [key, member] : fields) record.*member = string_arg(arguments, key);
}

// Builds the refusal for a create that meets a record with content. The id is that of the existing
// record, so the caller can go on to work with it.
ToolResult conflict(std::string_view tool, std::string_view message, std::string_view type, const std::string& id,
                    const std::string& name) {
    // fmt::runtime is needed because the message is a parameter, not a compile-time constant. The
    // false marks the call as failed.
    ToolResult result{std::string(tool), false, fmt::format(fmt::runtime(message), name), std::string(type), id, name,
                      std::nullopt};
    // emplace creates the data, which is absent until then, and the string key turns the empty
    // JSON value into an object. The flag sets this refusal apart from other failures without
    // reading the message.
    result.data.emplace()["conflict"] = true;
    return result;
}

/// Inserts a record and writes its details as one unit: a failure of either leaves no record behind.
template <class Insert, class Details>
std::optional<ToolResult> insert_with_details(SQLite::Database& connection, std::string_view tool, Insert&& insert,
                                              Details&& details) {
    // An exception leaves this block before the handler runs, so the transaction object is already
    // destroyed when the failure result is built.
    try {
        db::Transaction unit(connection);
        // The insert's record, with the id it was given, is handed to details, which completes it
        // and writes it again.
        auto record = insert();
        details(record);
        // Reached only when both steps returned normally; an exception from either skips it.
        unit.commit();
        // Nothing means success here: callers return the contained result if there is one and
        // otherwise build their own reply.
        return std::nullopt;
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
}

/// The parent named by `parent_location`: its id, nothing for an empty argument, or the failure.
struct ParentLookup {
    // Set when a parent was found. If failure is empty too, no parent was asked for.
    std::optional<std::string> id;
    // Must be tested before id, because a failed lookup also has no id and would otherwise pass
    // for "no parent wanted".
    std::optional<ToolResult> failure;
};

ParentLookup find_parent(SQLite::Database& connection, std::string_view tool, const std::string& parent_name) {
    // Both members stay empty and no query is run.
    if (parent_name.empty()) return {};
    try {
        auto parent = select_location_by_name(connection, parent_name);
        // An unknown parent is reported with its name, so the model can correct it; a database
        // error takes the other route below.
        if (!parent) return {std::nullopt, clean_error_for_model(tool, fmt::format(text::parent_not_found, parent_name))};
        return {parent->id, std::nullopt};
    } catch (const std::exception& error) {
        return {std::nullopt, database_failure(tool, error)};
    }
}

}  // namespace

// Has three outcomes: refuse when the name belongs to a record with content, fill in a record
// without content, or insert a new one. The update is a single write, whereas the insert needs two
// and so runs through insert_with_details.
ToolResult create_character(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_character";
    std::string name = string_arg(arguments, "name");
    std::string role = string_arg(arguments, "role");
    // An empty result leads to the insert path below.
    auto existing = lookup_or_nothing([&] { return select_character_by_name(connection, name); });
    if (existing) {
        // Returns before anything is written, so existing content is not overwritten by a create.
        if (has_content(*existing)) return conflict(tool, text::character_conflict, "character", existing->id, name);
        // A full copy, because the whole record is handed to the row update; fields without an
        // argument must carry their stored text along.
        Character filled = *existing;
        apply_text_arguments(filled, arguments, character_fields);
        filled.name = name;
        // Has to follow apply_text_arguments, which has already copied the role as the model wrote
        // it; this replaces it with the normalised form. With no role argument the stored role
        // stays.
        if (!role.empty()) filled.role = normalise_role(role);
        try {
            update_character_row(connection, filled);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
        // The reply says that the record already existed, and carries its old id instead of a new
        // one.
        return tool_success(tool, fmt::format(text::filled_character, name), "character", existing->id, name);
    }
    // Settled before the insert because it is used twice: for the new row and again when the
    // details are written.
    std::string stored_role = role.empty() ? "supporting" : normalise_role(role);
    std::string id;
    // The two lambdas run inside one transaction. They capture by reference, so id and stored_role
    // must outlive the call, as they do here.
    auto failed = insert_with_details(
        connection, tool, [&] { return insert_character_row(connection, name, stored_role); },
        [&](Character record) {
            // Kept outside the lambda because the reply needs the id after the record itself is
            // gone.
            id = record.id;
            // Also sets role, to the raw argument or to empty text, so the assignment of
            // stored_role has to come after it.
            set_text_arguments(record, arguments, character_fields);
            record.name = name;
            // An empty JSON array, not empty text: this tool offers no aliases argument.
            record.aliases = "[]";
            // Restores the role that the loop above has just overwritten. Without this line a call
            // with no role would store empty text in place of "supporting".
            record.role = stored_role;
            update_character_row(connection, record);
        });
    // id may already be filled in when a later step failed, so the failure has to be returned
    // before id is used.
    if (failed) return *failed;
    return tool_success(tool, fmt::format(text::created_character, name), "character", id, name);
}

// Reads the record by its current name, changes a copy and writes the copy back. The original is
// kept unchanged to work out which fields really differ.
ToolResult update_character(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "update_character";
    std::string name = string_arg(arguments, "name");
    std::string role = string_arg(arguments, "role");
    // Checked before anything is read, so the model learns the six roles rather than a constraint text.
    if (!role.empty() && std::find(story_roles.begin(), story_roles.end(), role) == story_roles.end()) {
        // The update row lists no choices for role, so this message is where the model is told the
        // accepted ones. An empty role passes, as it means no change.
        return clean_error_for_model(tool, fmt::format(text::invalid_role, role));
    }
    // Declared outside the try block because both the comparison and the reply use it after the
    // read.
    std::optional<Character> stored;
    try {
        stored = select_character_by_name(connection, name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    // A missing record is an error the model can correct, unlike the database failure above. An
    // update never creates the record.
    if (!stored) return clean_error_for_model(tool, fmt::format(text::character_not_found, name));
    Character updated = *stored;
    // The role needs no normalising here: a non-empty one has already matched story_roles exactly.
    apply_text_arguments(updated, arguments, character_fields);
    // The name is not part of character_fields because the argument "name" is the search key; the
    // new one comes from its own argument.
    if (std::string new_name = string_arg(arguments, "new_name"); !new_name.empty()) updated.name = new_name;
    try {
        update_character_row(connection, updated);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    // Built after the write has succeeded, so the reply does not report changes that failed to be
    // stored.
    std::string changes;
    for (const auto& [label, member] : character_fields) {
        // Compares values, not arguments: sending the stored description again does not list it.
        // Changing the role and goals gives "role, goals", in the order of the table.
        if (updated.*member == (*stored).*member) continue;
        if (!changes.empty()) changes += ", ";
        changes += label;
    }
    // Without this the reply would end in empty brackets.
    if (changes.empty()) changes = text::no_fields_changed;
    // Uses the name the call was made with, even after a rename, along with the unchanged id.
    return tool_success(tool, fmt::format(text::updated_character, name, changes), "character", stored->id, name);
}

// Follows the same three outcomes as create_character, with a parent to resolve on top. The fill
// path and the insert path treat an unknown parent differently.
ToolResult create_location(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_location";
    std::string name = string_arg(arguments, "name");
    std::string parent_name = string_arg(arguments, "parent_location");
    auto existing = lookup_or_nothing([&] { return select_location_by_name(connection, name); });
    if (existing) {
        if (has_content(*existing)) return conflict(tool, text::location_conflict, "location", existing->id, name);
        Location filled = *existing;
        // Copies the non-empty text arguments; the parent is handled below because it needs a
        // lookup.
        apply_text_arguments(filled, arguments, location_fields);
        filled.name = name;
        if (!parent_name.empty()) {
            auto parent = lookup_or_nothing([&] { return select_location_by_name(connection, parent_name); });
            // When no parent is found here, the old parent_id stays and the fill goes on. The
            // insert path returns a failure instead.
            if (parent) filled.parent_id = parent->id;
        }
        try {
            update_location_row(connection, filled);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
        return tool_success(tool, fmt::format(text::filled_location, name), "location", existing->id, name);
    }
    // Resolved before the insert, so an unknown parent ends the call with no new location and no
    // transaction opened.
    ParentLookup parent = find_parent(connection, tool, parent_name);
    if (parent.failure) return *parent.failure;
    std::string id;
    auto failed = insert_with_details(
        connection, tool, [&] { return insert_location_row(connection, name); },
        [&](Location record) {
            id = record.id;
            set_text_arguments(record, arguments, location_fields);
            record.name = name;
            // Falls back to an empty JSON array, so that the column holds a list even when no
            // aliases are given.
            record.aliases = string_arg_or(arguments, "aliases", "[]");
            // Empty when no parent was named, which leaves the new location at the top level.
            record.parent_id = parent.id;
            update_location_row(connection, record);
        });
    if (failed) return *failed;
    return tool_success(tool, fmt::format(text::created_location, name), "location", id, name);
}

// Works on a copy like update_character, but its reply names no changed fields. The parent is
// checked before the write, so an unknown one leaves the whole record as it was.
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
    // Without a new name, the name the location was looked up by is written back.
    updated.name = string_arg_or(arguments, "new_name", name);
    // The argument replaces the whole stored list; nothing is merged. To add one alias, the call
    // has to send the old ones too.
    if (std::string aliases = string_arg(arguments, "aliases"); !aliases.empty()) updated.aliases = aliases;
    ParentLookup parent = find_parent(connection, tool, string_arg(arguments, "parent_location"));
    // The changes made so far exist only in the local copy, so returning here discards them.
    if (parent.failure) return *parent.failure;
    // An empty parent_location gives no id and keeps the present parent, so this tool can move a
    // location under another one but cannot detach it.
    if (parent.id) updated.parent_id = parent.id;
    try {
        update_location_row(connection, updated);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(text::updated_location, name), "location", stored->id, name);
}

// Follows the outcomes of create_character, with a yes-or-no flag in place of the role.
ToolResult create_item(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_item";
    std::string name = string_arg(arguments, "name");
    // Optional, to tell a flag that was not given from one given as false: filling keeps the
    // stored value in the first case and writes false in the second.
    std::optional<bool> requires_resolution = bool_arg(arguments, "requires_resolution");
    auto existing = lookup_or_nothing([&] { return select_item_by_name(connection, name); });
    if (existing) {
        if (has_content(*existing)) return conflict(tool, text::item_conflict, "item", existing->id, name);
        Item filled = *existing;
        apply_text_arguments(filled, arguments, item_fields);
        filled.name = name;
        // Tests whether the argument is there, not its value; the star then reads the value
        // itself.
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
            // A new item has no earlier value to keep, so a missing flag becomes false, as the
            // argument's description in the tool row says.
            record.requires_resolution = requires_resolution.value_or(false);
            // A new item starts with no link to a scene in which it is introduced or resolved;
            // this tool has no arguments for either.
            record.introduced_in_scene_id.reset();
            record.resolved_in_scene_id.reset();
            update_item_row(connection, record);
        });
    if (failed) return *failed;
    return tool_success(tool, fmt::format(text::created_item, name), "item", id, name);
}

// Follows the same path as update_location without a parent: find by name, change a copy, write it
// once.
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
    // A given false does clear the flag, unlike the text fields, where an empty argument means no
    // change.
    if (auto flag = bool_arg(arguments, "requires_resolution")) updated.requires_resolution = *flag;
    try {
        update_item_row(connection, updated);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(text::updated_item, name), "item", stored->id, name);
}

namespace {

// The row's activity takes a function of the arguments alone, so the verb and the kind of record
// are fixed here and in the five label functions that follow.
std::string create_character_label(const JsonValue& arguments) {
    return named_label("Creating", "character", arguments, "character");
}
std::string update_character_label(const JsonValue& arguments) {
    return named_label("Updating", "character", arguments, "character");
}
std::string create_location_label(const JsonValue& arguments) {
    return named_label("Creating", "location", arguments, "location");
}
std::string update_location_label(const JsonValue& arguments) {
    return named_label("Updating", "location", arguments, "location");
}
std::string create_item_label(const JsonValue& arguments) { return named_label("Creating", "item", arguments, "item"); }
std::string update_item_label(const JsonValue& arguments) { return named_label("Updating", "item", arguments, "item"); }

// Names the role as the model wrote it, before any normalising. A call without a role gets the
// shorter sentence, which leaves out that "supporting" will be stored.
std::string create_character_proposal(const JsonValue& arguments) {
    if (has_text(arguments, "role")) {
        return fmt::format("Create a **{}** character named **{}**", text_or(arguments, "role", ""),
                           text_or(arguments, "name", "unnamed"));
    }
    return fmt::format("Create a character named **{}**", text_or(arguments, "name", "unnamed"));
}
// Falls back to "?" where the creates say "unnamed": an update refers to an existing record, so a
// missing name is unknown, not yet to be given.
std::string update_character_proposal(const JsonValue& arguments) {
    return fmt::format("Update character **{}**", text_or(arguments, "name", "?"));
}
// Mentions the name alone; a parent location in the arguments does not show in this text.
std::string create_location_proposal(const JsonValue& arguments) {
    return fmt::format("Create a location named **{}**", text_or(arguments, "name", "unnamed"));
}
std::string create_item_proposal(const JsonValue& arguments) {
    return fmt::format("Create an item named **{}**", text_or(arguments, "name", "unnamed"));
}

/// Two queued updates of one record by name: the later one stands.
std::optional<std::string> name_key(const JsonValue& arguments) {
    std::string name = text_or(arguments, "name", "");
    // No key for a call without a name; otherwise such calls would share the empty key and pass
    // for updates of one record.
    if (name.empty()) return std::nullopt;
    // Lower-casing gives "Anna" and "ANNA" the same key. The update rows use this function and the
    // create rows do not.
    return to_lower_unicode(name);
}

}  // namespace

// Connects the functions above to what the model sees: each row holds the tool's description, its
// arguments and the functions to call. The argument names are read again as plain strings in the
// bodies and field tables, so a rename has to be made in both places.
std::span<const ToolRow> character_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Static because the function returns a span, which does not own the rows; a plain local array
    // would be gone by the time the caller reads it. It is built once, on the first call.
    static const ToolRow rows[] = {
        {"create_character",
         {"Create a new character in the project with a full profile. Fill in as many fields as you can based "
          "on the conversation context. If the user mentions relationships with other characters (e.g. "
          "'friends with X'), also call create_relationship for each one.",
          "",
          "IMPORTANT: All fields are structured reference material, NOT prose. Use bullet points, short "
          "phrases, and concise factual statements. Each field should be under 300 words. Think structured "
          "notes, not narrative paragraphs."},
         {
             {"name", string, required, {}, "The character's name"},
             {"role", string, optional,
              {"protagonist", "antagonist", "foil", "supporting", "minor", "mentioned"},
              "Character's role in the story (use 'foil' for characters who contrast/conflict with the "
              "protagonist but aren't villains)"},
             {"description", string, optional, {},
              "Brief character overview — 2-4 sentences max. Identity, function, role in the story."},
             {"appearance", string, optional, {}, "Physical appearance — bullet points of distinguishing features"},
             {"personality", string, optional, {}, "Personality — bullet points of key traits, temperament, quirks"},
             {"speaking_style", string, optional, {},
              "How they speak — dialect, vocabulary, mannerisms. Include 2-3 example lines."},
             {"backstory", string, optional, {}, "Background — key facts and formative events as bullet points"},
             {"goals", string, optional, {},
              "Motivations & beliefs — what drives them, core desires, fears, worldview. Bullet points."},
             {"strengths", string, optional, {}, "Key strengths — bullet point list"},
             {"weaknesses", string, optional, {}, "Flaws and vulnerabilities — bullet point list"},
             {"arc_notes", string, optional, {},
              "Character arc — brief per-book trajectory. E.g. 'Book 1: discovers X → Book 2: confronts Y'"},
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = create_character, .activity = create_character_label, .proposal = create_character_proposal, .apply_rank = 0, .offered_at = 1}},
        {"update_character",
         {"Update one or more fields on an existing character. Only include fields you want to change. Use "
          "new_name to rename a character.",
          "",
          "IMPORTANT: All fields are structured reference notes, NOT prose. Use bullet points and concise "
          "factual statements. Each field should be under 300 words. If you are updating a field, write the "
          "COMPLETE new value for that field (it replaces the old value). For small targeted edits, prefer "
          "patch_entity instead."},
         {
             {"name", string, required, {}, "Character's current name (used to find them — required)"},
             {"new_name", string, optional, {}, "New name for the character (only if renaming)"},
             {"role", string, optional, {}, "New role"},
             {"description", string, optional, {}, "New description — 2-4 sentences max"},
             {"appearance", string, optional, {}, "New appearance — bullet points"},
             {"personality", string, optional, {}, "New personality — bullet points"},
             {"speaking_style", string, optional, {}, "New speaking style with example lines"},
             {"backstory", string, optional, {}, "New backstory — key facts as bullet points"},
             {"goals", string, optional, {}, "New motivations & beliefs — bullet points"},
             {"strengths", string, optional, {}, "New strengths — bullet point list"},
             {"weaknesses", string, optional, {}, "New weaknesses — bullet point list"},
             {"arc_notes", string, optional, {}, "New arc notes — brief per-book trajectory"},
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = update_character, .activity = update_character_label, .proposal = update_character_proposal, .review_key = name_key, .apply_rank = 1, .offered_at = 2}},
    };
    // Converts the array to a span that covers both rows, so the count follows the table when a
    // row is added.
    return rows;
}

// Locations and items share one table. Its rows are ordered creates first, then updates, and
// offered_at runs from 7 to 10 in that order, against 1 and 2 for the character rows.
std::span<const ToolRow> location_item_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // The item_type choices are written out in both item rows and have to be kept equal by hand.
    // The creates carry apply_rank 0 and no review_key; the updates carry rank 1 and name_key, as
    // in the character table.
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
             {"aliases", string, optional, {},
              "JSON array of alternative names, e.g. [\"Room 214\", \"The corner suite\"]"},
             {"parent_location", string, optional, {},
              "Name of the parent location (e.g. 'The Grand Hotel'). Use this to create sub-locations."},
             {"description", string, optional, {},
              "Brief structured description — what it is, key features as bullet points. Under 200 words."},
             {"location_type", string, optional, {}, "Type: city, building, room, landscape, realm, vehicle, etc."},
             {"mood", string, optional, {}, "Atmosphere — bullet points of mood, feeling, tone"},
             {"sensory", string, optional, {}, "Sensory details — bullet points: sights, sounds, smells, textures"},
             {"history", string, optional, {}, "History and significance — key facts as bullet points"},
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = create_location, .activity = create_location_label, .proposal = create_location_proposal, .apply_rank = 0, .offered_at = 7}},
        {"create_item",
         {"Create a new item in the project — a plot device, clue, weapon, or significant object. Set "
          "requires_resolution to true if this item represents a plot thread that needs to be closed later (e.g. "
          "a clue that must be investigated, a weapon that must be found, a key that must be used).",
          "",
          "IMPORTANT: All fields are structured reference notes, NOT prose. Use bullet points and concise "
          "statements. Each field should be under 150 words."},
         {
             {"name", string, required, {}, "The item's name"},
             {"description", string, optional, {}, "What it is — brief, factual, 1-3 sentences"},
             {"item_type", string, optional,
              {"clue", "weapon", "document", "key", "artifact", "red_herring", "mcguffin", "evidence", "token",
               "other"},
              "Type of item"},
             {"provenance", string, optional, {}, "Origin and history — bullet points"},
             {"significance", string, optional, {}, "Why it matters to the story — bullet points"},
             {"requires_resolution", boolean, optional, {},
              "Whether this item is a plot device that needs to be resolved/consumed later in the story. Default "
              "false."},
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = create_item, .activity = create_item_label, .proposal = create_item_proposal, .apply_rank = 0, .offered_at = 8}},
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
             {"aliases", string, optional, {}, "JSON array of alternative names, e.g. [\"Room 214\"]"},
             {"parent_location", string, optional, {}, "Name of the parent location"},
             {"location_type", string, optional, {}, "New type"},
             {"description", string, optional, {}, "New description — bullet points, under 200 words"},
             {"mood", string, optional, {}, "New mood/atmosphere — bullet points"},
             {"sensory", string, optional, {}, "New sensory details — bullet points"},
             {"history", string, optional, {}, "New history — key facts as bullet points"},
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = update_location, .activity = update_location_label, .review_key = name_key, .apply_rank = 1, .offered_at = 9}},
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
             {"item_type", string, optional,
              {"clue", "weapon", "document", "key", "artifact", "red_herring", "mcguffin", "evidence", "token",
               "other"},
              "New type"},
             {"description", string, optional, {}, "New description — brief, factual"},
             {"provenance", string, optional, {}, "New origin/history — bullet points"},
             {"significance", string, optional, {}, "New significance — bullet points"},
             {"requires_resolution", boolean, optional, {},
              "Whether this item needs to be resolved later in the story"},
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = update_item, .activity = update_item_label, .review_key = name_key, .apply_rank = 1, .offered_at = 10}},
    };
    // The span stays valid for the rest of the program, because the array has static storage.
    return rows;
}

}  // namespace pagora::tools
