// `read_entity`: one character, location or item as compact Markdown for the model.
#include "base/best_effort.h"
#include "tools/write_tool_executor.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "bible/relationship_operations.h"
#include "text/utf8_text.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"

using pagora::base::best_effort;
using pagora::bible::select_character_by_name;
using pagora::bible::select_item_by_name;
using pagora::bible::select_location_by_name;
using pagora::bible::select_relationship_phases;
using pagora::bible::select_relationships_for_character;
using pagora::db::Character;
using pagora::db::Item;
using pagora::db::Location;
using pagora::db::Relationship;
using pagora::db::RelationshipPhase;
using pagora::providers::JsonValue;
using pagora::text::to_lower_unicode;

namespace pagora::tools {
namespace {

// Put into the results built in this file. The tool's row below spells the same name as a literal,
// so a rename has to touch both.
constexpr std::string_view kTool = "read_entity";

/// The field names the model asked for, or nothing when it asked for every field.
std::optional<std::vector<std::string>> wanted_fields(const JsonValue& arguments) {
    // Arguments that are no object, a missing "fields" and a "fields" that is no array are treated
    // alike: as if the model had asked for everything.
    if (!arguments.is_object()) return std::nullopt;
    auto found = arguments.find("fields");
    if (found == arguments.end() || !found->is_array()) return std::nullopt;
    // From here on the result is a list, even if it stays empty. An empty list differs from no
    // list: for "fields": [] wants() refuses each field, while without "fields" it accepts each
    // one.
    std::vector<std::string> names;
    for (const auto& element : *found) {
        if (auto name = json_string_text(element)) names.push_back(*name);
    }
    return names;
}

// Collects the answer line by line while read_entity walks through a record. The callers push the
// heading first and the fields after it, and text() keeps that order. The filter is fixed when the
// profile is made, before a line is added.
struct Profile {
    std::vector<std::string> lines;
    std::optional<std::vector<std::string>> fields;

    // Compares names exactly, so "Goals" does not select "goals". A name that matches no field has
    // no effect and raises no error.
    bool wants(std::string_view field) const {
        if (!fields) return true;
        for (const auto& name : *fields) {
            if (name == field) return true;
        }
        return false;
    }
    // Skips empty values as well as unwanted ones, so a label never stands without text. A label
    // "Goals" with the value "revenge" gives "**Goals:** revenge".
    void add(std::string_view field, std::string_view label, const std::string& value) {
        if (!value.empty() && wants(field)) lines.push_back(fmt::format("**{}:** {}", label, value));
    }
    /// A line for every text field of the record that read_entity shows, in the table's order.
    template <class Record>
    void add_fields(const db::FieldTable<Record>& table, const Record& record) {
        for (const db::FieldRow<Record>& row : table.fields) {
            // A pointer to member lets one loop serve characters, locations and items. It is null
            // for a row that is not a text field, which is why it is tested before it is applied
            // to the record.
            std::string Record::*member = row.text_member();
            if (member && row.uses(db::read_line)) add(row.key, row.shown_label(true), record.*member);
        }
    }
    // Puts the line breaks between the lines and none at the end: "# Mara" and "**Role:** foil"
    // become two lines with a single break.
    std::string text() const {
        std::string out;
        for (const auto& line : lines) {
            if (!out.empty()) out += '\n';
            out += line;
        }
        return out;
    }
};

// Writes the type, the label if there is one, and the span of events. Type "ally" with label
// "pact", starting at "Siege" and with no end event, gives "ally: pact (Siege → end)".
std::string phase_text(const RelationshipPhase& phase) {
    std::string kind = phase.label.empty() ? phase.type : fmt::format("{}: {}", phase.type, phase.label);
    return fmt::format("{} ({} → {})", kind, phase.start_event_name.value_or("start"),
                       phase.end_event_name.value_or("end"));
}

/// The relationship lines of a character; what cannot be loaded is left out.
void add_relationships(SQLite::Database& connection, const Character& character, Profile& profile) {
    std::vector<Relationship> relationships;
    try {
        relationships = select_relationships_for_character(connection, character.id);
    } catch (const std::exception&) {
        // Returning here keeps the fields already collected, so a failure with the relationships
        // does not cost the model the rest of the profile.
        return;
    }
    // Has to come before the heading is pushed, or a character without relationships would get a
    // heading with nothing below it.
    if (relationships.empty()) return;
    profile.lines.emplace_back("**Relationships:**");
    for (const auto& relationship : relationships) {
        // The character can stand on either side of the pair, and the line should name the other
        // one. If its id is character_a_id, the name of b is taken, otherwise the name of a; a
        // name that is absent shows as "?".
        bool first = relationship.character_a_id == character.id;
        std::string other = (first ? relationship.character_b_name : relationship.character_a_name).value_or("?");
        // Starts empty, so if no phases are read the line below falls back to the type and label
        // of the relationship itself.
        std::vector<RelationshipPhase> phases;
        best_effort("read the relationship's phases", [&] {
            phases = select_relationship_phases(connection, relationship.id);
        });
        // A history is worth telling from two phases on, as in "- Tom — friend (start → Duel),
        // then rival (Duel → end)". With one phase or none the short form is used, such as "- Tom
        // (friend: old classmates)".
        if (phases.size() > 1) {
            std::string joined;
            for (const auto& phase : phases) {
                if (!joined.empty()) joined += ", then ";
                joined += phase_text(phase);
            }
            profile.lines.push_back(fmt::format("- {} — {}", other, joined));
        } else {
            profile.lines.push_back(fmt::format("- {} ({}: {})", other, relationship.type, relationship.label));
        }
    }
}

// The callers pass the name from the record, not the one the model typed, so the result carries
// the stored spelling.
ToolResult found(std::string_view type, const std::string& id, const std::string& name, std::string message) {
    ToolResult result;
    result.tool_name = std::string(kTool);
    result.success = true;
    result.message = std::move(message);
    result.entity_type = std::string(type);
    result.entity_id = id;
    result.entity_name = name;
    return result;
}

// Reports success although nothing was found: a lookup without a match is an ordinary answer to
// the model, and the message tells it how to go on. The entity fields stay unset because there is
// no record to point to.
ToolResult missing(std::string_view kind, const std::string& name) {
    ToolResult result;
    result.tool_name = std::string(kTool);
    result.success = true;
    result.message = fmt::format(
        "{} '{}' does not exist in this project. Do NOT mention this lookup to the user — just answer based on what "
        "you know or use list_entities to see what exists.",
        kind, name);
    return result;
}

}  // namespace

// Checks name and type before touching the database, then builds a profile from the one matching
// record. Bad arguments and database errors come back as error results, an unknown name as the
// result of missing().
ToolResult read_entity(SQLite::Database& connection, const JsonValue& arguments) {
    std::string name = string_arg(arguments, "name");
    if (name.empty()) return clean_error_for_model(kTool, "Missing required field: name");
    std::string type = string_arg(arguments, "entity_type");
    // The types are matched exactly. Since this lets just three values through, the code after the
    // item and location branches can take the type to be "character" without testing it; a fourth
    // type needs a branch of its own as well as a place here.
    if (type != "item" && type != "location" && type != "character") {
        return clean_error_for_model(
            kTool, fmt::format("Unknown entity type: '{}'. Use character, location, or item.", type));
    }
    Profile profile{{}, wanted_fields(arguments)};
    try {
        if (type == "item") {
            std::optional<Item> item = select_item_by_name(connection, name);
            if (!item) return missing("Item", name);
            profile.lines.push_back("# " + item->name);
            profile.add_fields(db::item_fields(), *item);
            // An item that needs no resolution gets no such line. For the others, the presence of
            // resolved_in_scene_id decides between "Resolved" and "UNRESOLVED".
            if (item->requires_resolution) {
                profile.lines.push_back(fmt::format("**Resolution:** {} (requires resolution)",
                                                    item->resolved_in_scene_id ? "Resolved" : "UNRESOLVED"));
            }
            return found("item", item->id, item->name, profile.text());
        }
        if (type == "location") {
            std::optional<Location> location = select_location_by_name(connection, name);
            if (!location) return missing("Location", name);
            profile.lines.push_back("# " + location->name);
            profile.add_fields(db::location_fields(), *location);
            return found("location", location->id, location->name, profile.text());
        }
        std::optional<Character> character = select_character_by_name(connection, name);
        if (!character) return missing("Character", name);
        profile.lines.push_back("# " + character->name);
        profile.add_fields(db::character_fields(), *character);
        // Relationships come from their own query and not from the field table, so the filter is
        // asked here. When they are not wanted, the query is not made.
        if (profile.wants("relationships")) add_relationships(connection, *character, profile);
        return found("character", character->id, character->name, profile.text());
    } catch (const std::exception& error) {
        return clean_error_for_model(kTool, fmt::format("Database error: {}", error.what()));
    }
}

namespace {

// Gives read_entity the signature with a context that the tool's row expects of a body; the
// context is not used.
ToolResult read_entity_body(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    return read_entity(connection, arguments);
}

std::string read_entity_label(const JsonValue& arguments) {
    return fmt::format("Reading {} \"{}\"", text_or(arguments, "entity_type", "entity"), text_or(arguments, "name", "entity"));
}

// Name "Mara" and type "character" give "character:mara", so calls that differ just in the case of
// the name share a key. The requested fields are not part of it, so two reads of different fields
// of one character have the same key too. Without a name there is no key.
std::optional<std::string> read_entity_key(const JsonValue& arguments) {
    std::string name = text_or(arguments, "name", "");
    if (name.empty()) return std::nullopt;
    return text_or(arguments, "entity_type", "") + ":" + to_lower_unicode(name);
}

/// The keys of the character's read lines, each with its label where the label is not the key's words:
/// "goals (motivations & beliefs)".
std::string character_field_keys() {
    std::string out;
    for (const db::FieldRow<Character>& row : db::character_fields().fields) {
        if (!row.uses(db::read_line)) continue;
        if (!out.empty()) out += ", ";
        out += row.key;
        std::string words = row.key;
        // Turns the key into words so that it can be compared with the lower-cased label. For
        // "speaking_style" a label "Speaking Style" matches and is left out, as it would tell the
        // model nothing new.
        std::replace(words.begin(), words.end(), '_', ' ');
        std::string label = to_lower_unicode(row.label);
        if (label != words) out += " (" + label + ")";
    }
    return out;
}

/// The keys of the record's read lines: "location_type, description, …".
template <class Record>
std::string read_line_keys(const db::FieldTable<Record>& table) {
    std::string out;
    for (const db::FieldRow<Record>& row : table.fields) {
        if (!row.uses(db::read_line)) continue;
        if (!out.empty()) out += ", ";
        out += row.key;
    }
    return out;
}

// Builds the hint from the same rows that add_fields prints, so a new read line appears in it
// without an edit here. Relationships and requires_resolution are added by hand, since their lines
// are not made by add_fields. The string is static because a view of it is returned.
std::string_view fields_hint() {
    static const std::string hint =
        "Optional — specific fields to return. If omitted, returns all non-empty fields. Character fields: " +
        character_field_keys() + ", relationships. Location fields: " + read_line_keys(db::location_fields()) +
        ". Item fields: " + read_line_keys(db::item_fields()) + ", requires_resolution.";
    return hint;
}

}  // namespace

// Describes the tool to the model and ties it to the functions above: the body that reads, the
// label and the key. Unlike tools that change the story bible, it is marked as a read both in
// `kind` and in `step`.
std::span<const ToolRow> entity_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Built on the first call, which also runs fields_hint() and so reads the three field tables.
    // It must stay static, as the caller gets a span onto it.
    static const ToolRow rows[] = {
        {"read_entity",
         {"Read details about a character, location, or item in the project. Specify which fields you need to "
          "keep the response focused and save tokens."},
         {
             {"name", string, required, {}, "Entity name (case-insensitive)"},
             {"entity_type", string, required, {"character", "location", "item"}, "Type of entity to look up"},
             {"fields", string_list, optional, {},
              fields_hint()},
         },
         {.kind = ToolKind::read, .step = ChatStep::read, .body = read_entity_body, .activity = read_entity_label,
          .read_key = read_entity_key, .notes_entity = true}},
    };
    return rows;
}

}  // namespace pagora::tools
