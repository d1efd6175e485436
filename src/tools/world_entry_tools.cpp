// The write tools of world entries: a new entry with its content, and a new content for one by name.
#include "tools/write_tool_executor.h"

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "database/access.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"

using pagora::bible::insert_world_entry_row;
using pagora::bible::select_world_entry_by_name;
using pagora::bible::update_world_entry_row;
using pagora::db::WorldEntry;
using pagora::providers::JsonValue;

namespace pagora::tools {
namespace {

namespace texts {
// Each text has one placeholder, filled with the name as the call gave it.
constexpr std::string_view created = "Created world entry '{}'";
constexpr std::string_view updated = "Updated world entry '{}'";
constexpr std::string_view not_found = "World entry '{}' not found";
}  // namespace texts

}  // namespace

// Inserts the row first and then updates it with the content, both in one transaction. The
// executor has already refused a call whose name, category or content is empty.
ToolResult create_world_entry(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_world_entry";
    std::string name = string_arg(arguments, "name");
    std::string category = string_arg(arguments, "category");
    // Declared outside the `try` because the result needs its id after the transaction has ended.
    WorldEntry entry;
    try {
        // The entry and its content as one unit: an entry never stays without the content it was made for.
        db::Transaction unit(connection);
        // The insert takes only the name and category; the entry it returns carries the id by
        // which the result names it.
        entry = insert_world_entry_row(connection, name, category);
        entry.content = string_arg(arguments, "content");
        entry.featured_image.clear();
        update_world_entry_row(connection, entry);
        // The commit stands inside the `try`, so a failure here also becomes an error result and
        // success is reported only after it.
        unit.commit();
    } catch (const std::exception& error) {
        return clean_error_for_model(tool, error.what());
    }
    return tool_success(tool, fmt::format(texts::created, name), "world_entry", entry.id, name);
}

// Finds the entry by name, changes a copy of it and writes that copy back. A name that matches
// nothing is an error; no entry is created for it.
ToolResult update_world_entry(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "update_world_entry";
    std::string name = string_arg(arguments, "name");
    std::optional<WorldEntry> stored;
    try {
        // The lookup has its own `try`, so a failed read is reported through `database_failure`
        // and is not confused with a name that was not found.
        stored = select_world_entry_by_name(connection, name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!stored) return clean_error_for_model(tool, fmt::format(texts::not_found, name));
    // Starting from the stored entry keeps the fields the call cannot set, such as the featured
    // image, at their present values.
    WorldEntry updated = *stored;
    // The old content is replaced, not added to, so the call must bring the full text.
    updated.content = string_arg(arguments, "content");
    // A call without a category keeps the stored one.
    updated.category = string_arg_or(arguments, "category", stored->category);
    try {
        update_world_entry_row(connection, updated);
    } catch (const std::exception& error) {
        return clean_error_for_model(tool, error.what());
    }
    // The message repeats the name from the call, while the entity name is the stored one. If
    // "transit system" finds "Transit System", the message says 'transit system' and the entity
    // name is "Transit System".
    return tool_success(tool, fmt::format(texts::updated, name), "world_entry", stored->id, stored->name);
}

namespace {

// A name "Construct Forms" gives: Creating world entry "Construct Forms". Without a name the
// quoted word is "entry".
std::string create_world_entry_label(const JsonValue& arguments) {
    return named_label("Creating", "world entry", arguments, "entry");
}
std::string update_world_entry_label(const JsonValue& arguments) {
    return named_label("Updating", "world entry", arguments, "entry");
}
// The fallbacks apply when a member is missing or not a string; an empty string is shown as it is.
// No arguments at all give: Create world entry **?** (world).
std::string create_world_entry_proposal(const JsonValue& arguments) {
    return fmt::format("Create world entry **{}** ({})", text_or(arguments, "name", "?"),
                       text_or(arguments, "category", "world"));
}
// The sentence names only the entry; a new category or content in the call is not mentioned.
std::string update_world_entry_proposal(const JsonValue& arguments) {
    return fmt::format("Update world entry **{}**", text_or(arguments, "name", "?"));
}

}  // namespace

// The schema rows tell the model which arguments to give, and `.required` is what the executor
// enforces. The two are separate lists, so an argument that becomes required has to be changed in
// both, and in the message too.
std::span<const ToolRow> world_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Static because the returned span points into it. Members left out keep the defaults of
    // `ToolUse`: both tools are proposed to the author, run at rank 10 and have no `changes`
    // function, so the book lock is not consulted for them.
    static const ToolRow rows[] = {
        {"create_world_entry",
         {"Create a new world-building entry. World entries are reference material for the story's setting — "
          "magic systems, cultural norms, technology, geography, factions, etc. Content should be structured "
          "reference notes (bullet points, short sections), not prose."},
         {
             {"name", string, required, {},
              "Name of the world entry (e.g. 'Construct Forms', 'The Sacrifice', 'Transit System')"},
             {"category", string, required, {},
              "Category for grouping (e.g. 'culture', 'technology', 'geography', 'magic', 'politics', "
              "'history')"},
             {"content", string, required, {},
              "The entry content in markdown. Use headers, bullet points, and short paragraphs. Keep it concise "
              "and factual — this is reference material, not prose."},
         },
         {.required = {.texts = {"name", "category", "content"}, .message = "Missing required fields: name, category, content"},
          .body = create_world_entry, .activity = create_world_entry_label, .proposal = create_world_entry_proposal,
          .offered_at = 22, .touches = part::world_entries,
          .labels = {{"name", "Name"}}}},
        {"update_world_entry",
         {"Update an existing world-building entry's content. Use read_world_building first to check the "
          "current content before updating."},
         {
             {"name", string, required, {}, "Name of the world entry to update (case-insensitive match)"},
             {"content", string, required, {}, "The new content in markdown (replaces existing content entirely)"},
             {"category", string, optional, {}, "New category (optional — only set if changing category)"},
         },
         {.required = {.texts = {"name", "content"}, .message = "Missing required fields: name, content"},
          .body = update_world_entry, .activity = update_world_entry_label, .proposal = update_world_entry_proposal,
          .offered_at = 23, .touches = part::world_entries,
          .labels = {{"name", "Name"}}}},
    };
    return rows;
}

}  // namespace pagora::tools
