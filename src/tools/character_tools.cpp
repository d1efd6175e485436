// The write tools of the story bible's people: a create that fills in an empty record or refuses one
// with content, and an update by name.
#include "tools/write_tool_executor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "tools/bible_record_tools.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"

using pagora::bible::insert_character_row;
using pagora::bible::select_character_by_name;
using pagora::bible::update_character_row;
using pagora::db::Character;
using pagora::providers::JsonValue;

namespace pagora::tools {
namespace {

using namespace bible_records;

namespace texts {
// The braces are filled in order by fmt::format at the places of use, so a text and the arguments
// of its call must change together. These texts are constexpr, which lets fmt check the format
// string while compiling.
constexpr std::string_view created_character = "Created character '{}'";
constexpr std::string_view filled_character = "Character '{}' already existed — updated with new details";
constexpr std::string_view character_conflict = "A character named '{}' already exists with content.";
// Takes the name and then the list of changed keys, as in "Updated 'Mara' (description, goals)".
// When that list is empty, no_fields_changed takes the second place.
constexpr std::string_view updated_character = "Updated '{}' ({})";
constexpr std::string_view no_fields_changed = "no fields changed";
constexpr std::string_view character_not_found = "Character '{}' not found";
// Spells the roles out for the model by hand, so a role added to story_roles has to be added to
// this sentence as well.
constexpr std::string_view invalid_role =
    "Invalid role: '{}'. Use protagonist, antagonist, foil, supporting, minor, or mentioned.";
}  // namespace texts

// The roles update_character accepts. The comparison is exact, so "foil" passes and "Foil" is
// refused; create_character does not consult this list but puts its role through normalise_role.
constexpr std::array<std::string_view, 6> story_roles{"protagonist", "antagonist", "foil",
                                                      "supporting",  "minor",      "mentioned"};


// Decides whether create_character may write into a record that already exists. One non-empty text
// among these five is enough to count as content, even if it holds just a space. A name and a role
// do not count, so a record with nothing more than those can still be filled in.
bool has_content(const Character& c) {
    return !c.description.empty() || !c.personality.empty() || !c.backstory.empty() || !c.goals.empty() ||
           !c.arc_notes.empty();
}

}  // namespace

// Ends in one of three ways after a lookup by name: a record with content is refused as a
// conflict, a record without content is filled in and keeps its id, and an unknown name gets a new
// row. The name is not tested for being empty here; the tool's row lists it under `required`.
ToolResult create_character(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_character";
    std::string name = string_arg(arguments, "name");
    std::string role = string_arg(arguments, "role");
    auto existing = lookup_or_nothing([&] { return select_character_by_name(connection, name); });
    if (existing) {
        if (has_content(*existing)) return conflict(tool, texts::character_conflict, "character", existing->id, name);
        // Starts from a copy of the stored record because update_character_row is given a whole
        // Character: the id and whatever the arguments do not touch go back as they were.
        Character filled = *existing;
        apply_text_arguments(filled, arguments, db::character_fields());
        // Set after the arguments are applied, so the record ends up with the name exactly as this
        // call spells it.
        filled.name = name;
        // A missing role leaves the stored one alone. The default "supporting" belongs to new
        // records, further down, and would overwrite a role already chosen if it were used here.
        if (!role.empty()) filled.role = normalise_role(role);
        try {
            update_character_row(connection, filled);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
        return tool_success(tool, fmt::format(texts::filled_character, name), "character", existing->id, name);
    }
    // Worked out once, since the same value is needed twice: for the insert and again when the
    // details are written. Without a role the new character becomes "supporting".
    std::string stored_role = role.empty() ? "supporting" : normalise_role(role);
    // Declared out here because the id is first known inside the second lambda below, while the
    // success result needs it after that lambda has finished.
    std::string id;
    // A new character is written in two steps. The first lambda inserts a row with just name and
    // role; the second receives the record as its own copy, adds the details and writes it again.
    // A value in `failed` is a finished ToolResult and is returned as it is.
    auto failed = insert_with_details(
        connection, tool, [&] { return insert_character_row(connection, name, stored_role); },
        [&](Character record) {
            id = record.id;
            set_text_arguments(record, arguments, db::character_fields());
            // Name, aliases and role are set after the text arguments so that these values win.
            // The aliases are kept as JSON text, and "[]" is the empty list.
            record.name = name;
            record.aliases = "[]";
            record.role = stored_role;
            update_character_row(connection, record);
        });
    if (failed) return *failed;
    return tool_success(tool, fmt::format(texts::created_character, name), "character", id, name);
}

// Works in a fixed order: check the role, read the record, change a copy, write it, then compare
// the copy with the original to tell the model what changed. A name that is not found is an error
// here; no record is created for it.
ToolResult update_character(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "update_character";
    std::string name = string_arg(arguments, "name");
    std::string role = string_arg(arguments, "role");
    // Checked before anything is read, so the model learns the six roles rather than a constraint text.
    if (!role.empty() && std::find(story_roles.begin(), story_roles.end(), role) == story_roles.end()) {
        return clean_error_for_model(tool, fmt::format(texts::invalid_role, role));
    }
    // Lives outside the try block because it is used to the end of the function. The catch reports
    // a failed read, while an empty optional after a successful read means that no such character
    // exists, and the two get different messages.
    std::optional<Character> stored;
    try {
        stored = select_character_by_name(connection, name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!stored) return clean_error_for_model(tool, fmt::format(texts::character_not_found, name));
    // `stored` stays as it was read, since the list of changes below is found by comparing against
    // it.
    Character updated = *stored;
    apply_text_arguments(updated, arguments, db::character_fields());
    // The rename has its own argument because `name` is already used to find the record. A missing
    // or empty new_name keeps the present name.
    if (std::string new_name = string_arg(arguments, "new_name"); !new_name.empty()) updated.name = new_name;
    try {
        update_character_row(connection, updated);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    // Lists the keys whose text really differs, in the order of the field table. If a call sends a
    // new description and a goals text equal to the stored one, the list is "description". The
    // write has already happened by then, so an empty list means the values were the same, not
    // that the write was skipped.
    std::string changes;
    for (const db::FieldRow<Character>& row : db::character_fields().fields) {
        std::string Character::*member = row.text_member();
        // The null test has to come first: a row without a text member gives a null member
        // pointer, and using that on a record is undefined behaviour.
        if (!member || !row.uses(db::tool_set) || updated.*member == (*stored).*member) continue;
        if (!changes.empty()) changes += ", ";
        changes += row.key;
    }
    if (changes.empty()) changes = texts::no_fields_changed;
    return tool_success(tool, fmt::format(texts::updated_character, name, changes), "character", stored->id, name);
}
namespace {

std::string create_character_label(const JsonValue& arguments) {
    return named_label("Creating", "character", arguments, "character");
}
std::string update_character_label(const JsonValue& arguments) {
    return named_label("Updating", "character", arguments, "character");
}
// Leaves the role out of the sentence when none is given. With role "foil" and name "Mara" it
// reads "Create a **foil** character named **Mara**". The role is shown as the model sent it,
// before normalise_role has seen it.
std::string create_character_proposal(const JsonValue& arguments) {
    if (has_text(arguments, "role")) {
        return fmt::format("Create a **{}** character named **{}**", text_or(arguments, "role", ""),
                           text_or(arguments, "name", "unnamed"));
    }
    return fmt::format("Create a character named **{}**", text_or(arguments, "name", "unnamed"));
}
std::string update_character_proposal(const JsonValue& arguments) {
    return fmt::format("Update character **{}**", text_or(arguments, "name", "?"));
}

// Derives the argument rows from the field table, so they need not be typed out beside name and
// role. The static vector owns the rows that the returned span points to and must outlive it.
// Creating passes false and updating true, so the two need separate vectors.
std::span<const ArgumentRow> create_fields() {
    static const std::vector<ArgumentRow> arguments = field_arguments(db::character_fields(), false);
    return arguments;
}
// One list of card fields serves both tools, since the same function stands in both rows.
std::span<const CardField> character_card() {
    static const std::vector<CardField> fields = card_fields(db::character_fields());
    return fields;
}
std::span<const ArgumentRow> update_fields() {
    static const std::vector<ArgumentRow> arguments = field_arguments(db::character_fields(), true);
    return arguments;
}

}  // namespace

// Joins the hand-written part of each tool with the part taken from the field table. The last two
// entries of a row are functions, passed without being called, so their vectors are built when
// somebody first asks for them. The designated initialisers must keep the order in which the
// struct declares its members, or the code does not compile.
std::span<const ToolRow> character_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Static because the returned span refers to these rows. The two tools differ in more than
    // their texts: the create has apply_rank 0 and opens a group of cards, the update has
    // apply_rank 1 and a review_key taken from the name.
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
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = create_character,
          .activity = create_character_label, .proposal = create_character_proposal, .apply_rank = 0,
          .offered_at = 1, .touches = part::characters,
          .title = "New Character", .card = {{"name", "Name"}}, .labels = {{"arc_notes", "Character Arc"}},
          .place = CardPlace::opens_group},
         create_fields, character_card},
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
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = update_character,
          .activity = update_character_label, .proposal = update_character_proposal, .review_key = name_key,
          .apply_rank = 1, .offered_at = 2, .touches = part::characters,
          .title = "Update Character", .card = {{"name", "Name"}}, .labels = {{"arc_notes", "Character Arc"}}},
         update_fields, character_card},
    };
    return rows;
}

}  // namespace pagora::tools
