// The knowledge and relationship write tools: a knowledge entry at an event, and removing one
// relationship.
#include "tools/structure_knowledge_tools.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "bible/relationship_operations.h"
#include "bible/timeline_operations.h"
#include "tools/relationship_event_tools.h"
#include "tools/tool_arguments.h"

using pagora::bible::RelationshipMatch;
using pagora::bible::delete_relationship_row;
using pagora::bible::insert_knowledge_entry_row;
using pagora::bible::select_character_by_name;
using pagora::bible::select_event_by_name;
using pagora::bible::select_item_by_name;
using pagora::bible::select_location_by_name;
using pagora::bible::select_relationships_between;
using pagora::db::KnowledgeEntry;
using pagora::db::TimelineEvent;
using pagora::providers::JsonValue;

namespace pagora::tools {
namespace {

namespace texts {
// Turns the names in a tool call into row ids, then writes or deletes exactly one row through the
// bible operations. Both tools follow the same path: read the arguments, resolve what they name,
// return early with an error if something is absent, and touch the stored data only as the last
// step. A call that stops early has therefore changed nothing. No state is kept between calls; the
// connection and the arguments are all that the bodies work from. The templates here are filled by
// position, so the number and order of placeholders must match the format calls below.
constexpr std::string_view missing_knowledge = "Missing required fields: entity_type, entity_name, event_name, content";
constexpr std::string_view invalid_entity_type = "Invalid entity_type: '{}'. Use character, location, or item.";
// The type goes in exactly as the model sent it, so "item" and "Lamp" give "item 'Lamp' not
// found".
constexpr std::string_view entity_not_found = "{} '{}' not found";
constexpr std::string_view event_not_found = "Event '{}' not found";
constexpr std::string_view added_knowledge = "Added knowledge for {} '{}' at event '{}'";
constexpr std::string_view no_typed_relationship = "No {} relationship found between '{}' and '{}'";
constexpr std::string_view no_relationship = "No relationship found between '{}' and '{}'";
constexpr std::string_view deleted_relationship = "Deleted {} relationship between {} and {}";
}  // namespace texts

}  // namespace

// Resolves the entity first and the event second, so when both are unknown the error speaks of the
// entity only.
ToolResult add_knowledge_entry(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "add_knowledge_entry";
    std::string entity_type = string_arg(arguments, "entity_type");
    std::string entity_name = string_arg(arguments, "entity_name");
    std::string event_name = string_arg(arguments, "event_name");
    std::string content = string_arg(arguments, "content");
    // One message lists all four fields whichever one is blank, and it comes before any query.
    if (entity_type.empty() || entity_name.empty() || event_name.empty() || content.empty()) {
        return clean_error_for_model(tool, texts::missing_knowledge);
    }
    // Stays unset only when a valid type was given and its lookup found no row; an unknown type
    // has already returned in the last branch. The test below can therefore report "not found"
    // without asking which type it was.
    std::optional<std::string> entity_id;
    // The comparison is exact, so "Item" with a capital ends in the invalid type branch.
    if (entity_type == "item") {
        if (auto found = lookup_or_nothing([&] { return select_item_by_name(connection, entity_name); })) entity_id = found->id;
    } else if (entity_type == "location") {
        if (auto found = lookup_or_nothing([&] { return select_location_by_name(connection, entity_name); })) {
            entity_id = found->id;
        }
    } else if (entity_type == "character") {
        if (auto found = lookup_or_nothing([&] { return select_character_by_name(connection, entity_name); })) {
            entity_id = found->id;
        }
    } else {
        return clean_error_for_model(tool, fmt::format(texts::invalid_entity_type, entity_type));
    }
    if (!entity_id) return clean_error_for_model(tool, fmt::format(texts::entity_not_found, entity_type, entity_name));
    std::optional<TimelineEvent> event;
    // Caught apart from the empty result, so that a failing query is not reported to the model as
    // an event that does not exist.
    try {
        event = select_event_by_name(connection, event_name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!event) return clean_error_for_model(tool, fmt::format(texts::event_not_found, event_name));
    // Declared outside the try block because the success result needs its id afterwards.
    KnowledgeEntry entry;
    try {
        entry = insert_knowledge_entry_row(connection, entity_type, *entity_id, event->id, content);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(texts::added_knowledge, entity_type, entity_name, event_name),
                        "knowledge_entry", entry.id, std::nullopt);
}

// Works from the ids of the two characters, while the messages use the names as the arguments
// spell them.
ToolResult delete_relationship(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "delete_relationship";
    auto pair = find_character_pair(connection, arguments, tool);
    // The variant holds either the resolved pair or a finished error, so this test must come
    // before std::get<0>, which would throw on the error.
    if (auto* failed = std::get_if<ToolResult>(&pair)) return *failed;
    const auto& [a, b] = std::get<0>(pair);
    std::string name_a = string_arg(arguments, "character_a");
    std::string name_b = string_arg(arguments, "character_b");
    std::optional<std::string> type = optional_string_arg(arguments, "type");
    std::optional<RelationshipMatch> match;
    try {
        // The type is passed on even when unset, leaving the pair of ids as the only condition
        // this tool supplies. An exception here reaches the model with its own text, unlike one
        // from the delete below.
        match = select_relationships_between(connection, a.id, b.id, type);
    } catch (const std::exception& error) {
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
    // Takes the type from the match and not from the argument, so the model learns what was
    // removed even when it named no type: a "sibling" match between Ann and Bo gives "Deleted
    // sibling relationship between Ann and Bo".
    return tool_success(tool, fmt::format(texts::deleted_relationship, match->type, name_a, name_b), "relationship",
                        match->id, std::nullopt);
}

}  // namespace pagora::tools
