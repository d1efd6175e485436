// The write tools of how characters relate and what happens when: relationships between two named
// characters with their phases, and events on a timeline.
#include "base/best_effort.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "bible/entity_operations.h"
#include "bible/relationship_operations.h"
#include "bible/timeline_operations.h"
#include "database/access.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"

using pagora::base::best_effort;
using pagora::bible::RelationshipMatch;
using pagora::bible::delete_relationship_row;
using pagora::bible::insert_event_row;
using pagora::bible::insert_event_row_at;
using pagora::bible::insert_relationship_phase_row;
using pagora::bible::insert_relationship_row;
using pagora::bible::select_all_timelines;
using pagora::bible::select_character_by_name;
using pagora::bible::select_event_by_name;
using pagora::bible::select_relationships_between;
using pagora::bible::update_event_row;
using pagora::bible::update_relationship_row;
using pagora::db::Character;
using pagora::db::Relationship;
using pagora::db::RelationshipPhase;
using pagora::db::Timeline;
using pagora::db::TimelineEvent;
using pagora::providers::JsonValue;

namespace pagora::tools {
namespace {

namespace texts {
// The texts are fmt patterns filled by position, so the order of the placeholders has to match the
// order of the arguments in the calls below. The first one has no placeholder and is passed on as
// it stands.
constexpr std::string_view missing_characters = "Missing character names";
constexpr std::string_view character_not_found = "Character '{}' not found";
// Filled with the first name, the arrow, the second name and the label. With Anna, Ben, the label
// Protector and a one-way relationship it reads "Anna → Ben (Protector)". The type does not appear
// in it.
constexpr std::string_view relationship = "{} {} {} ({})";
// The last placeholder takes either the whole start event text or an empty string, so the leading
// space belongs to that text and not to this pattern. An example is "Anna ↔ Ben now enemy (Bitter
// Enemies) from The Betrayal", or the same line ending after the bracket when the phase has no
// start event.
constexpr std::string_view phase_added = "{} ↔ {} now {} ({}){}";
constexpr std::string_view phase_from = " from {}";
constexpr std::string_view no_typed_relationship = "No {} relationship found between '{}' and '{}'";
constexpr std::string_view no_relationship = "No relationship found between '{}' and '{}'";
constexpr std::string_view no_relationship_for_phase =
    "No relationship found between '{}' and '{}'. Create one first with create_relationship.";
constexpr std::string_view deleted_relationship = "Deleted {} relationship between {} and {}";
constexpr std::string_view event_not_found = "Event '{}' not found";
// Names the timelines that do exist, so the model can repeat the call with one of them.
constexpr std::string_view timeline_not_found = "Timeline '{}' not found. Available timelines: {}";
constexpr std::string_view created_event = "Created event '{}' on timeline '{}'";
constexpr std::string_view updated_event = "Updated event '{}'";
constexpr std::string_view one_way = "→";
constexpr std::string_view both_ways = "↔";
}  // namespace texts

std::string_view arrow(bool bidirectional) { return bidirectional ? texts::both_ways : texts::one_way; }

/// The pair's relationship of `current_type` (or its only one), nothing, or the failed result of the
/// lookup's own text (several relationships without a type, a database error).
std::variant<std::optional<RelationshipMatch>, ToolResult> find_relationship(
    SQLite::Database& connection, std::string_view tool, const std::pair<Character, Character>& pair,
    const std::optional<std::string>& current_type) {
    // Three outcomes have to stay apart for the callers. A found match and a pair without a
    // relationship both come back in the first alternative, as a filled or an empty optional,
    // while a throwing lookup gives the second. Each caller tests for the failure first and then
    // words the "no relationship" message itself, because that text differs between updating and
    // adding a phase.
    try {
        return select_relationships_between(connection, pair.first.id, pair.second.id, current_type);
    } catch (const std::exception& error) {
        // Hands the exception's own text to the model instead of going through database_failure,
        // because the lookup also throws when the pair has several relationships and no type was
        // given, and the model has to read that to choose one.
        return clean_error_for_model(tool, error.what());
    }
}

/// The event named `name`: nothing for an empty name, its id, or the failed result.
std::variant<std::optional<std::string>, ToolResult> find_event_id(SQLite::Database& connection,
                                                                   std::string_view tool, const std::string& name) {
    // No name means that no event was asked for, which is a valid answer and not a failure: the
    // phase is then stored without that boundary. The optional is spelled out so that the variant
    // takes its first alternative, holding nothing.
    if (name.empty()) return std::optional<std::string>();
    try {
        auto event = select_event_by_name(connection, name);
        // A name that matches no event fails instead of yielding an empty optional. Otherwise a
        // misspelt event would look the same as an omitted one, and the phase would be stored
        // without its start or end.
        if (!event) return clean_error_for_model(tool, fmt::format(texts::event_not_found, name));
        return std::optional<std::string>(event->id);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
}

// Compares byte by byte and folds just the letters A to Z, so "Main Plot" equals "main plot".
// Bytes of other letters must match exactly: in UTF-8 "É" and "é" differ in their second byte and
// count as different names. Two empty strings are equal.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Folding keeps the number of bytes, so different lengths settle the answer, and the loop
    // below may index both strings with one counter.
    if (a.size() != b.size()) return false;
    // Does not depend on the locale, and leaves bytes above ASCII alone even where char is signed.
    // For 'M' it computes 77 - 65 + 97 = 109, which is 'm'. The cast is there because the
    // arithmetic is done in int.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (lower(a[index]) != lower(b[index])) return false;
    }
    return true;
}

/// `position` when it is a JSON integer that fits a signed 64-bit number.
std::optional<std::int64_t> position_arg(const JsonValue& arguments) {
    // Each refusal in this function gives nullopt, which create_timeline_event treats like an
    // omitted position: the event is appended and the call does not fail.
    if (!arguments.is_object()) return std::nullopt;
    auto found = arguments.find("position");
    // Accepts signed and unsigned JSON integers. A fraction such as 2.5, a number written as 2.0
    // and the string "2" are not integers to the JSON library and are refused.
    if (found == arguments.end() || !found->is_number_integer()) return std::nullopt;
    // The library keeps non-negative parsed integers as unsigned 64-bit values, so a number may be
    // larger than the return type holds. Without this test 9223372036854775808, one above the
    // maximum, would come out of the conversion below as a negative number.
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return found->get<std::int64_t>();
}

/// The characters named by `character_a` and `character_b` (by name or alias), or the failed result:
/// "Missing character names", "Character '{}' not found" or a database error.
std::variant<std::pair<Character, Character>, ToolResult> find_character_pair(SQLite::Database& connection,
                                                                              const JsonValue& arguments,
                                                                              std::string_view tool) {
    std::string name_a = string_arg(arguments, "character_a");
    std::string name_b = string_arg(arguments, "character_b");
    // Checked before the first lookup, so a call that lacks a name fails without touching the
    // database, and an empty string is not reported as an unknown character.
    if (name_a.empty() || name_b.empty()) return clean_error_for_model(tool, texts::missing_characters);
    std::pair<Character, Character> pair;
    // Runs the same lookup twice, pairing the address of each name with the address of the slot it
    // fills. Pointers are needed because the braced list holds copies: writing through them
    // reaches `pair` itself. The order is fixed, so `first` belongs to character_a, and if both
    // names are unknown the message names character_a.
    for (auto [name, slot] : {std::pair{&name_a, &pair.first}, std::pair{&name_b, &pair.second}}) {
        try {
            auto found = select_character_by_name(connection, *name);
            if (!found) return clean_error_for_model(tool, fmt::format(texts::character_not_found, *name));
            *slot = std::move(*found);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
    }
    return pair;
}

}  // namespace

// Resolves both names to characters, inserts the relationship from the first to the second, and
// reports it with the new row's id. A failure at either step returns before a success message is
// built.
ToolResult create_relationship(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_relationship";
    auto pair = find_character_pair(connection, arguments, tool);
    // get_if yields null when the variant holds the pair, so this both tests for the failure and
    // passes it on. It must come before std::get<0>, which throws std::bad_variant_access on a
    // failed result.
    if (auto* failed = std::get_if<ToolResult>(&pair)) return *failed;
    // The names refer into the variant `pair`, which therefore has to stay alive and unchanged
    // until the insert is done.
    const auto& [a, b] = std::get<0>(pair);
    std::string label = string_arg(arguments, "label");
    // Stays optional, so the insert can tell an omitted direction from an explicit false. The
    // message needs a definite value and takes true for an omitted one, the default that the
    // tool's argument description promises; the two have to be changed together.
    std::optional<bool> bidirectional = bool_arg(arguments, "bidirectional");
    Relationship made;
    try {
        made = insert_relationship_row(connection, a.id, b.id, string_arg(arguments, "type"), label, bidirectional);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    // Uses the names from the call and not those of the rows, so a character addressed by an alias
    // appears in the answer under that alias.
    std::string message = fmt::format(texts::relationship, string_arg(arguments, "character_a"),
                                      arrow(bidirectional.value_or(true)), string_arg(arguments, "character_b"), label);
    return tool_success(tool, std::move(message), "relationship", made.id, label);
}

// Finds the one relationship meant, fills each field the call leaves out from the stored row, and
// writes the merged values back. The lookup has to come first because the fallbacks come from its
// result.
ToolResult update_relationship(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "update_relationship";
    auto pair = find_character_pair(connection, arguments, tool);
    if (auto* failed = std::get_if<ToolResult>(&pair)) return *failed;
    std::string name_a = string_arg(arguments, "character_a");
    std::string name_b = string_arg(arguments, "character_b");
    // Selects which relationship is meant when the pair has several, whereas `type` further down
    // is the new value. Mixing them up would search for the type the relationship is about to get.
    std::optional<std::string> current_type = optional_string_arg(arguments, "current_type");
    auto found = find_relationship(connection, tool, std::get<0>(pair), current_type);
    if (auto* failed = std::get_if<ToolResult>(&found)) return *failed;
    const auto& match = std::get<0>(found);
    if (!match) {
        // Names the type just when the call gave one, since a pair may well have a relationship of
        // another type than the one searched for.
        return clean_error_for_model(tool, current_type
                                               ? fmt::format(texts::no_typed_relationship, *current_type, name_a, name_b)
                                               : fmt::format(texts::no_relationship, name_a, name_b));
    }
    // Merges the call with the stored row, field by field. If the row is an ally labelled "Old
    // Friends" in both directions and the call gives just the type enemy, then enemy, "Old
    // Friends" and true are written, and the answer reads "Anna ↔ Ben (Old Friends)".
    std::string type = optional_string_arg(arguments, "type").value_or(match->type);
    std::string label = string_arg_or(arguments, "label", match->label);
    // The fallback is the stored direction and not true as in create_relationship; a fixed default
    // here would turn a one-way relationship into a mutual one whenever the call changes something
    // else.
    bool bidirectional = bool_arg(arguments, "bidirectional").value_or(match->bidirectional);
    try {
        update_relationship_row(connection, match->id, type, label, bidirectional);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(texts::relationship, name_a, arrow(bidirectional), name_b, label),
                        "relationship", match->id, label);
}

// Resolves everything by name before it writes: the pair, its relationship, then the start and end
// events. An unknown name at any of these steps ends the call with no phase inserted.
ToolResult add_relationship_phase(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "add_relationship_phase";
    auto pair = find_character_pair(connection, arguments, tool);
    if (auto* failed = std::get_if<ToolResult>(&pair)) return *failed;
    std::string name_a = string_arg(arguments, "character_a");
    std::string name_b = string_arg(arguments, "character_b");
    // Here `current_type` picks the relationship, while `type` is the type of the new phase. The
    // relationship's own type and label are not passed to the insert.
    auto found = find_relationship(connection, tool, std::get<0>(pair), optional_string_arg(arguments, "current_type"));
    if (auto* failed = std::get_if<ToolResult>(&found)) return *failed;
    const auto& match = std::get<0>(found);
    // Has its own text, because a phase needs a relationship to hang on and the model can go on by
    // creating one first.
    if (!match) return clean_error_for_model(tool, fmt::format(texts::no_relationship_for_phase, name_a, name_b));
    // Start and end are independent of each other: either may be left out, and each is looked up
    // by name alone. Their order on a timeline is not compared here.
    auto start = find_event_id(connection, tool, string_arg(arguments, "start_event"));
    if (auto* failed = std::get_if<ToolResult>(&start)) return *failed;
    auto end = find_event_id(connection, tool, string_arg(arguments, "end_event"));
    if (auto* failed = std::get_if<ToolResult>(&end)) return *failed;
    std::string type = string_arg(arguments, "type");
    std::string label = string_arg(arguments, "label");
    RelationshipPhase phase;
    try {
        // Both optionals go in as they are, so an omitted event arrives as nothing and not as an
        // empty id.
        phase = insert_relationship_phase_row(connection, match->id, type, label, std::get<0>(start), std::get<0>(end));
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    // The event's name is taken from the phase that the insert returned, so the answer shows the
    // event as stored. An end event is not mentioned in the message.
    std::string from = phase.start_event_name ? fmt::format(texts::phase_from, *phase.start_event_name) : "";
    // The id reported is that of the relationship and not of the phase, so the result refers to
    // the same entity as those of the other relationship tools.
    return tool_success(tool, fmt::format(texts::phase_added, name_a, name_b, type, label, from), "relationship",
                        match->id, label);
}

// Looks up the relationship first and deletes it by its id, so exactly the row that was matched is
// named in the answer. If the pair has several relationships and no type is given, the lookup
// throws and the call ends before the delete.
ToolResult delete_relationship(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "delete_relationship";
    auto pair = find_character_pair(connection, arguments, tool);
    if (auto* failed = std::get_if<ToolResult>(&pair)) return *failed;
    const auto& [a, b] = std::get<0>(pair);
    std::string name_a = string_arg(arguments, "character_a");
    std::string name_b = string_arg(arguments, "character_b");
    std::optional<std::string> type = optional_string_arg(arguments, "type");
    std::optional<RelationshipMatch> match;
    try {
        match = select_relationships_between(connection, a.id, b.id, type);
    } catch (const std::exception& error) {
        // Passes on the lookup's own words, for the same reason as in find_relationship.
        return clean_error_for_model(tool, error.what());
    }
    if (!match) {
        return clean_error_for_model(tool, type ? fmt::format(texts::no_typed_relationship, *type, name_a, name_b)
                                                : fmt::format(texts::no_relationship, name_a, name_b));
    }
    try {
        delete_relationship_row(connection, match->id);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    // The type comes from the match read before the delete, so it can be named even when the call
    // gave none. No label goes along with the id, unlike in the tools that leave a relationship
    // behind.
    return tool_success(tool, fmt::format(texts::deleted_relationship, match->type, name_a, name_b), "relationship",
                        match->id, std::nullopt);
}

// Finds the timeline by name among all of them, then inserts the event at the wanted place or at
// the end, and adds the description in the same transaction.
ToolResult create_timeline_event(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_timeline_event";
    std::string timeline_name = string_arg(arguments, "timeline_name");
    std::string name = string_arg(arguments, "name");
    // Declared outside the lambda because `timeline` later points into it. If it stays empty, no
    // timeline matches and the call ends with the "not found" text and an empty list of names.
    std::vector<Timeline> timelines;
    best_effort("read the timelines", [&] {
        timelines = select_all_timelines(connection);
    });
    const Timeline* timeline = nullptr;
    std::string available;
    for (const Timeline& candidate : timelines) {
        // The first match wins, so of two timelines whose names differ just in ASCII case the
        // earlier one in the list is taken. The loop still runs to the end, since it also gathers
        // the names for the error text.
        if (!timeline && equals_ignoring_ascii_case(candidate.name, timeline_name)) timeline = &candidate;
        if (!available.empty()) available += ", ";
        available += candidate.name;
    }
    if (!timeline) return clean_error_for_model(tool, fmt::format(texts::timeline_not_found, timeline_name, available));

    // The index is the 1-based position less one on 32 bits: 0 and negative positions wrap past every
    // event, which appending gives without a sort order outside the column's range.
    std::optional<std::int64_t> position = position_arg(arguments);
    std::optional<std::uint32_t> index;
    // The subtraction is done unsigned, where wrapping is defined; on the lowest signed value it
    // would overflow. Position 1 gives index 0 and position 3 gives index 2. Position 0 wraps to
    // all bits set, of which the cast keeps 4294967295.
    if (position) index = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*position) - 1);
    std::string description = string_arg(arguments, "description");
    TimelineEvent event;
    try {
        // Insert and description are two writes that belong together. The commit is reached when
        // both have gone through; if either throws, control leaves the block without it, and no
        // event is reported as created.
        db::Transaction unit(connection);
        // The upper limit is 2147483647, so the cast to a signed 32-bit index keeps the value.
        // Index 2 from position 3 passes, while 4294967295 from position 0 is above the limit and
        // takes the append branch, as does a call without a position.
        if (index && *index <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
            event = insert_event_row_at(connection, timeline->id, name, static_cast<std::int32_t>(*index));
        } else {
            event = insert_event_row(connection, timeline->id, name);
        }
        // The insert functions take no description, so it follows as an update of the new row. The
        // update takes the whole set of fields, which is why the name is given again; the date is
        // left empty, as the tool has no argument for it.
        if (!description.empty()) update_event_row(connection, event.id, name, description, std::nullopt);
        unit.commit();
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    // Answers with the timeline's stored name and not the spelling in the call, which may differ
    // in case.
    return tool_success(tool, fmt::format(texts::created_event, name, timeline->name), "event", event.id, name);
}

// Finds the event by its current name and writes it back with the changed fields merged in. From
// the lookup on it works with the id, so renaming the event does not disturb the update.
ToolResult update_timeline_event(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "update_timeline_event";
    std::string name = string_arg(arguments, "name");
    std::optional<TimelineEvent> stored;
    try {
        stored = select_event_by_name(connection, name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!stored) return clean_error_for_model(tool, fmt::format(texts::event_not_found, name));
    // Omitted fields keep their stored values. A call with just a new description writes the old
    // name again, and the answer then shows that old name as the updated event.
    std::string new_name = string_arg_or(arguments, "new_name", stored->name);
    std::string description = string_arg_or(arguments, "description", stored->description);
    try {
        // The stored date is handed back because the update takes it along with the other fields
        // and the tool offers no argument for it. Passing nothing here, as for a new event, would
        // not carry the existing date over.
        update_event_row(connection, stored->id, new_name, description, stored->event_date);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(texts::updated_event, new_name), "event", stored->id, new_name);
}

namespace {

std::string create_relationship_label(const JsonValue& arguments) {
    std::optional<bool> both = bool_arg(arguments, "bidirectional");
    // One-way needs an explicit false; a missing flag shows the double arrow. This follows the
    // default in create_relationship, so the label and the final message show the same direction.
    bool one_way = both && !*both;
    return fmt::format("Creating relationship {} {} {}", text_or(arguments, "character_a", "?"), one_way ? "→" : "↔",
                       text_or(arguments, "character_b", "?"));
}
std::string update_relationship_label(const JsonValue& arguments) {
    return pair_label("Updating relationship", arguments);
}
std::string add_relationship_phase_label(const JsonValue& arguments) {
    return pair_label("Adding relationship phase", arguments);
}
std::string delete_relationship_label(const JsonValue& arguments) {
    return pair_label("Deleting relationship", arguments);
}
std::string create_timeline_event_label(const JsonValue& arguments) {
    return named_label("Creating", "timeline event", arguments, "event");
}
std::string update_timeline_event_label(const JsonValue& arguments) {
    return named_label("Updating", "timeline event", arguments, "event");
}

// The proposal texts are Markdown with the names in bold. They are built from the arguments alone,
// without a database lookup, so they show the names as the model wrote them, whether or not such
// characters exist.
std::string create_relationship_proposal(const JsonValue& arguments) {
    return fmt::format("Create a relationship between **{}** and **{}**", text_or(arguments, "character_a", "?"),
                       text_or(arguments, "character_b", "?"));
}
std::string update_relationship_proposal(const JsonValue& arguments) {
    // Mentions a new type when the call carries one. A call that changes just the label or the
    // direction gets the shorter sentence below, which would otherwise end in a "?" for the type.
    if (has_text(arguments, "type")) {
        return fmt::format("Update relationship between **{}** and **{}** to **{}**",
                           text_or(arguments, "character_a", "?"), text_or(arguments, "character_b", "?"),
                           text_or(arguments, "type", "?"));
    }
    return fmt::format("Update relationship between **{}** and **{}**", text_or(arguments, "character_a", "?"),
                       text_or(arguments, "character_b", "?"));
}
std::string add_relationship_phase_proposal(const JsonValue& arguments) {
    // Adds the start event when there is one; an end event is not shown in either sentence.
    if (has_text(arguments, "start_event")) {
        return fmt::format("Add a **{}** phase to **{}** ↔ **{}** (from **{}**)", text_or(arguments, "type", "?"),
                           text_or(arguments, "character_a", "?"), text_or(arguments, "character_b", "?"),
                           text_or(arguments, "start_event", "?"));
    }
    return fmt::format("Add a **{}** phase to **{}** ↔ **{}**", text_or(arguments, "type", "?"),
                       text_or(arguments, "character_a", "?"), text_or(arguments, "character_b", "?"));
}
std::string delete_relationship_proposal(const JsonValue& arguments) {
    return fmt::format("Delete relationship between **{}** and **{}**", text_or(arguments, "character_a", "?"),
                       text_or(arguments, "character_b", "?"));
}
std::string create_timeline_event_proposal(const JsonValue& arguments) {
    return fmt::format("Create a timeline event **{}**", text_or(arguments, "name", "unnamed"));
}
std::string update_timeline_event_proposal(const JsonValue& arguments) {
    // Shows the current name, by which the event is looked up, and not the `new_name` it may
    // receive.
    return fmt::format("Update timeline event **{}**", text_or(arguments, "name", "?"));
}

}  // namespace

std::span<const ToolRow> relationship_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Static, because the returned span merely points at the rows and would dangle if they were
    // local to the call. They are built once, on the first call. The argument names must match the
    // strings the bodies read, and the type lists are separate: the one for phases also has spouse
    // and grandparent. delete_relationship sets no `required` entry; its body refuses missing
    // names through find_character_pair, with the same text.
    static const ToolRow rows[] = {
        {"create_relationship",
         {"Create a relationship between two characters. An initial phase is created automatically. If the "
          "relationship evolves later in the story (e.g. allies become enemies), use add_relationship_phase to "
          "add further phases. Direction matters: character_a is the 'from' side. For directional types "
          "(suspect, victim, witness, parent, child, mentor), set bidirectional to false."},
         {
             {"character_a", string, required, {},
              "Name of the first character (the 'from' side for directional relationships)"},
             {"character_b", string, required, {},
              "Name of the second character (the 'to' side for directional relationships)"},
             {"type", string, required,
              {"sibling", "romantic", "mentor", "rival", "ally", "friend", "parent", "child", "suspect", "victim",
               "witness", "accomplice", "employer", "enemy", "custom"},
              "Relationship type"},
             {"label", string, required, {},
              "Brief label (1-3 words max, e.g. 'Protector', 'Close Friend', 'Unlikely Allies'). This appears in "
              "compact UI spaces — keep it short. For bidirectional relationships, write a neutral label that "
              "works from either side."},
             {"bidirectional", boolean, optional, {},
              "Whether the relationship is mutual (true) or directional A→B (false). Defaults to true. Set to "
              "false for inherently directional types like suspect, victim, witness, parent, child, mentor."},
         },
         {.required = {.texts = {"character_a", "character_b"}, .message = "Missing character names"},
          .body = create_relationship, .activity = create_relationship_label,
          .proposal = create_relationship_proposal, .apply_rank = 2, .offered_at = 3, .touches = part::relationships,
          .title = "New Relationship",
          .card = {{"character_a", "Character A"}, {"character_b", "Character B"}, {"type", "Type"},
                   {"label", "Label"}, {"bidirectional", "Bidirectional"}},
          .place = CardPlace::joins_group}},
        {"update_relationship",
         {"Update the base type/label of an existing relationship. This changes the relationship's overall "
          "classification. To record how a relationship evolves at a specific story event (e.g. 'they became "
          "enemies after the betrayal'), use add_relationship_phase instead. Finds the relationship by the "
          "character pair (and optionally the current type). Only include fields you want to change."},
         {
             {"character_a", string, required, {},
              "Name of the first character (the 'from' side for directional relationships)"},
             {"character_b", string, required, {},
              "Name of the second character (the 'to' side for directional relationships)"},
             {"current_type", string, optional, {},
              "Current relationship type — used to identify which relationship to update when multiple exist "
              "between the same pair. Optional if only one relationship exists between them."},
             {"type", string, optional,
              {"sibling", "romantic", "mentor", "rival", "ally", "friend", "parent", "child", "suspect", "victim",
               "witness", "accomplice", "employer", "enemy", "custom"},
              "New relationship type"},
             {"label", string, optional, {},
              "Brief label (1-3 words max, e.g. 'Protector', 'Close Friend', 'Unlikely Allies'). This appears in "
              "compact UI spaces — keep it short. For bidirectional relationships, write a neutral label that "
              "works from either side."},
             {"bidirectional", boolean, optional, {},
              "Whether the relationship is mutual (true) or directional A→B (false). Defaults to keeping current "
              "value. Set to false for inherently directional types: suspect, victim, witness, parent, child, "
              "mentor."},
         },
         {.required = {.texts = {"character_a", "character_b"}, .message = "Missing character names"},
          .body = update_relationship, .activity = update_relationship_label,
          .proposal = update_relationship_proposal, .apply_rank = 2, .offered_at = 4, .touches = part::relationships,
          .title = "Update Relationship",
          .card = {{"character_a", "Character A"}, {"character_b", "Character B"}, {"current_type", "Current Type"},
                   {"type", "Type"}, {"label", "Label"}, {"bidirectional", "Bidirectional"}}}},
        {"add_relationship_phase",
         {"Add a new phase to an existing relationship, representing how it changes over time. Use when a "
          "relationship evolves at a story event — e.g. allies become enemies, or friends become romantic "
          "partners. The new phase is appended after existing phases. The relationship must already exist (use "
          "create_relationship first if needed)."},
         {
             {"character_a", string, required, {}, "Name of the first character"},
             {"character_b", string, required, {}, "Name of the second character"},
             {"current_type", string, optional, {},
              "Current relationship type — used to identify which relationship when multiple exist between the "
              "same pair. Optional if only one relationship exists."},
             {"type", string, required,
              {"sibling", "romantic", "spouse", "mentor", "rival", "ally", "friend", "parent", "child",
               "grandparent", "suspect", "victim", "witness", "accomplice", "employer", "enemy", "custom"},
              "The new relationship type for this phase"},
             {"label", string, required, {},
              "Brief label for this phase (1-3 words, e.g. 'Bitter Enemies', 'Reluctant Allies')"},
             {"start_event", string, optional, {},
              "Name of the event where this phase begins (must match an existing timeline event)"},
             {"end_event", string, optional, {},
              "Name of the event where this phase ends (optional — omit if this is the current/final phase)"},
         },
         {.required = {.texts = {"character_a", "character_b"}, .message = "Missing character names"},
          .body = add_relationship_phase, .activity = add_relationship_phase_label,
          .proposal = add_relationship_phase_proposal, .offered_at = 5, .touches = part::relationships,
          .title = "Add Relationship Phase",
          .labels = {{"character_a", "Character A"}, {"character_b", "Character B"}, {"current_type", "Current Type"},
                     {"label", "Label"}, {"type", "Type"}}}},
        {"delete_relationship",
         {"Delete an existing relationship between two characters. Specify the type to delete a specific "
          "relationship when multiple exist between the same pair."},
         {
             {"character_a", string, required, {}, "Name of the first character"},
             {"character_b", string, required, {}, "Name of the second character"},
             {"type", string, optional, {},
              "Relationship type to delete. Required when multiple relationships exist between the pair."},
         },
         {.body = delete_relationship, .activity = delete_relationship_label,
          .proposal = delete_relationship_proposal, .apply_rank = 2, .offered_at = 6, .touches = part::relationships,
          .title = "Delete Relationship",
          .card = {{"character_a", "Character A"}, {"character_b", "Character B"}, {"type", "Type"}}}},
    };
    return rows;
}

std::span<const ToolRow> timeline_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Static for the same reason as the relationship rows. The schema describes what the body
    // does: `timeline_name` is matched without regard to ASCII case, and `position` counts from 1
    // and has to be an integer to have an effect. For an update, `name` finds the event and
    // `new_name` changes it.
    static const ToolRow rows[] = {
        {"create_timeline_event",
         {"Create a new event on an existing timeline. Events represent key story moments and can be linked to "
          "scenes and knowledge entries."},
         {
             {"timeline_name", string, required, {}, "Name of the timeline to add the event to (case-insensitive)"},
             {"name", string, required, {}, "Name of the event"},
             {"description", string, optional, {}, "Description of what happens"},
             {"position", integer, optional, {}, "Position to insert at (1-based). Omit to append at the end."},
         },
         {.required = {.texts = {"timeline_name", "name"}, .message = "Missing required fields: timeline_name, name"},
          .body = create_timeline_event, .activity = create_timeline_event_label,
          .proposal = create_timeline_event_proposal, .apply_rank = 3, .offered_at = 16, .touches = part::timeline,
          .title = "New Timeline Event", .labels = {{"description", "Description"}, {"name", "Name"}}}},
        {"update_timeline_event",
         {"Update an existing timeline event's name or description."},
         {
             {"name", string, required, {}, "Current event name (used to find it — required)"},
             {"new_name", string, optional, {}, "New name for the event"},
             {"description", string, optional, {}, "New description"},
         },
         {.required = {.texts = {"name"}, .message = "Missing required field: name"}, .body = update_timeline_event,
          .activity = update_timeline_event_label, .proposal = update_timeline_event_proposal, .apply_rank = 3,
          .offered_at = 17, .touches = part::timeline,
          .title = "Update Timeline Event", .labels = {{"description", "Description"}, {"name", "Name"}}}},
    };
    return rows;
}

}  // namespace pagora::tools
