/*
 * Applies a batch of memory changes to the project's store and answers one report line for each,
 * in the order given. manage_memories takes the "actions" list, read_action turns an element into
 * an Action, and run_action shortens its content before choosing the add, update or delete path.
 * These paths look for a similar stored memory first, and that lookup decides between rewriting,
 * inserting and deleting. Store errors are caught and become report lines, so one failed action
 * does not stop those after it. The tool row at the end ties the body and its activity label to
 * the tool's name.
 */
#include "tools/memory_tool.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "chat/memory_store.h"
#include "database/project_layout.h"
#include "text/utf8_text.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"

using pagora::db::new_uuid;
using pagora::providers::JsonValue;
using pagora::text::trim_unicode_white_space;

namespace pagora::tools {
namespace {

// Checked only before an insert, so rewording or deleting still works when the project is full.
constexpr std::uint32_t memory_limit = 20;
// Counted in bytes, not characters: text in two-byte letters reaches it after 100 letters.
constexpr std::size_t memory_bytes = 200;

namespace texts {
// The templates are constexpr so that fmt can check their placeholders against the arguments at
// compile time; the one exception is the success line given to insert_memory.
constexpr std::string_view missing_actions = "Missing required field: actions";
constexpr std::string_view skipped = "Skipped {} — empty content";
constexpr std::string_view unknown_action = "Unknown action: {}";
constexpr std::string_view dedup_failed = "Dedup check failed: {}";
constexpr std::string_view reworded_similar = "Updated existing similar memory instead of adding duplicate";
constexpr std::string_view limit_reached = "Memory limit reached ({}/{})";
constexpr std::string_view added = "Added: {}";
constexpr std::string_view add_failed = "Failed to add: {}";
constexpr std::string_view search_failed = "Search failed: {}";
constexpr std::string_view updated = "Updated: {}";
constexpr std::string_view update_failed = "Failed to update: {}";
constexpr std::string_view no_match_limit = "No match found to update and memory limit reached";
constexpr std::string_view no_match_added = "No match found to update — added as new: {}";
constexpr std::string_view no_match_delete = "No matching memory found for: {}";
constexpr std::string_view deleted = "Deleted memory matching: {}";
constexpr std::string_view delete_failed = "Failed to delete: {}";
}  // namespace texts

// One element of "actions" after reading. Content and match_text are already trimmed, so an empty
// string here means absent or blank.
struct Action {
    std::string action;
    std::string content;
    std::string match_text;
    std::string category;
};

Action read_action(const JsonValue& element) {
    Action out;
    out.action = string_arg(element, "action");
    out.content = std::string(trim_unicode_white_space(string_arg(element, "content")));
    out.match_text = std::string(trim_unicode_white_space(string_arg(element, "match_text")));
    // The category is optional in the tool's arguments, so an element without one is stored as
    // "note". An update without one also writes "note" over the row's category.
    out.category = optional_string_arg(element, "category").value_or("note");
    return out;
}

// A failed count reads as 0, which lets the limit check pass; the insert that follows then reports
// its own error if the store is still failing.
std::uint32_t memory_count(SQLite::Database& connection) {
    try {
        return chat::count_project_memories(connection);
    } catch (const std::exception&) {
        return 0;
    }
}

/// Stores the content as a new memory; answers the report line.
std::string insert_memory(SQLite::Database& connection, const Action& action, std::string_view success_line) {
    try {
        chat::insert_project_memory(connection, new_uuid(), action.category, action.content, std::nullopt);
        // fmt::runtime is needed because the template is a parameter. It must use no more than the
        // one argument: a second placeholder would throw after the row is stored, and the catch
        // would report a failed add.
        return fmt::format(fmt::runtime(success_line), action.content);
    } catch (const std::exception& error) {
        return fmt::format(texts::add_failed, error.what());
    }
}

// Rewrites a similar memory instead of adding a second one, and this comes before the limit check:
// with 20 memories stored, an add that resembles one of them still succeeds, while a new fact
// answers "Memory limit reached (20/20)".
std::string add_memory(SQLite::Database& connection, const Action& action) {
    std::optional<std::string> similar;
    try {
        similar = chat::find_similar_memory(connection, action.content);
    } catch (const std::exception& error) {
        // Without a working duplicate check nothing is inserted, since the new text might repeat a
        // stored one.
        return fmt::format(texts::dedup_failed, error.what());
    }
    if (similar) {
        try {
            chat::update_project_memory_row(connection, *similar, action.category, action.content);
            return std::string(texts::reworded_similar);
        } catch (const std::exception& error) {
            return fmt::format(texts::update_failed, error.what());
        }
    }
    std::uint32_t count = memory_count(connection);
    if (count >= memory_limit) return fmt::format(texts::limit_reached, count, memory_limit);
    return insert_memory(connection, action, texts::added);
}

// Searches by match_text, the old wording, or by the new content when no match_text is given. When
// nothing similar is found the content is added as a new memory, under the same limit as an add.
std::string update_memory(SQLite::Database& connection, const Action& action) {
    const std::string& search = action.match_text.empty() ? action.content : action.match_text;
    std::optional<std::string> found;
    try {
        found = chat::find_similar_memory(connection, search);
    } catch (const std::exception& error) {
        return fmt::format(texts::search_failed, error.what());
    }
    if (found) {
        try {
            chat::update_project_memory_row(connection, *found, action.category, action.content);
            return fmt::format(texts::updated, action.content);
        } catch (const std::exception& error) {
            return fmt::format(texts::update_failed, error.what());
        }
    }
    // Needed here because insert_memory does not check the limit itself.
    if (memory_count(connection) >= memory_limit) return std::string(texts::no_match_limit);
    return insert_memory(connection, action, texts::no_match_added);
}

// The text to search for is match_text, else content, so a delete may leave content empty. Only
// the one memory the search answers is removed, even if others resemble the text too.
std::string delete_memory(SQLite::Database& connection, const Action& action) {
    const std::string& search = action.match_text.empty() ? action.content : action.match_text;
    // An empty search text names no memory, so nothing is searched or deleted.
    if (search.empty()) return fmt::format(texts::skipped, action.action);
    std::optional<std::string> found;
    try {
        found = chat::find_similar_memory(connection, search);
    } catch (const std::exception& error) {
        return fmt::format(texts::search_failed, error.what());
    }
    if (!found) return fmt::format(texts::no_match_delete, search);
    try {
        chat::delete_project_memory_row(connection, *found);
        return fmt::format(texts::deleted, search);
    } catch (const std::exception& error) {
        return fmt::format(texts::delete_failed, error.what());
    }
}

// Takes the action by value because it replaces the content with the cut text; match_text is
// searched at full length. Empty content is refused for everything but a delete, which may carry
// only match_text. That check comes first, so an unknown action without content is reported as
// skipped, not as unknown.
std::string run_action(SQLite::Database& connection, Action action) {
    action.content = cut_memory_text(action.content);
    if (action.content.empty() && action.action != "delete") return fmt::format(texts::skipped, action.action);
    if (action.action == "add") return add_memory(connection, action);
    if (action.action == "update") return update_memory(connection, action);
    if (action.action == "delete") return delete_memory(connection, action);
    return fmt::format(texts::unknown_action, action.action);
}

}  // namespace

// A 250-byte text with its last ". " at byte 120 comes back as 121 bytes, full stop included; with
// no ". " but a ";" at byte 150 it comes back as 150 bytes.
std::string cut_memory_text(std::string_view content) {
    if (content.size() <= memory_bytes) return std::string(content);
    // The byte at the cut is the first one dropped. While it is a UTF-8 continuation byte
    // (10xxxxxx) the cut lies inside a character and moves back, so no half character is stored.
    std::size_t cut = memory_bytes;
    while (cut > 0 && (static_cast<unsigned char>(content[cut]) & 0xC0) == 0x80) --cut;
    std::string_view head = content.substr(0, cut);
    // The space must also lie within the first 200 bytes, so a full stop as the last byte of the
    // head does not count as a sentence end.
    if (std::size_t stop = head.rfind(". "); stop != std::string_view::npos) {
        cut = stop + 1;
    } else if (std::size_t semicolon = head.rfind(';'); semicolon != std::string_view::npos) {
        cut = semicolon;
    }
    return std::string(content.substr(0, cut));
}

// Only a missing or non-array "actions" is an error of the whole call. Failures of single actions
// show up as lines of the report, and an empty list gives an empty report.
ToolResult manage_memories(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "manage_memories";
    const JsonValue* actions = nullptr;
    if (arguments.is_object()) {
        auto found = arguments.find("actions");
        // Points into the caller's arguments, which outlive the loop below, so the list is not
        // copied.
        if (found != arguments.end() && found->is_array()) actions = &*found;
    }
    if (!actions) return clean_error_for_model(tool, texts::missing_actions);
    std::string report;
    bool first = true;
    for (const JsonValue& element : *actions) {
        if (!first) report += '\n';
        first = false;
        report += run_action(connection, read_action(element));
    }
    return ToolResult{std::string(tool), true, std::move(report), std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt};
}

namespace {

// One action reads "(1 change)", three read "(3 changes)". It counts the list's entries, not what
// was stored.
std::string manage_memories_label(const JsonValue& arguments) {
    std::size_t changes = list_size(arguments, "actions");
    return fmt::format("Updating project memories ({} change{})", changes, changes == 1 ? "" : "s");
}

}  // namespace

std::span<const ToolRow> memory_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Static because the returned span only points at the array. The last group of the row
    // connects the tool to manage_memories and to the label, and its "required" entry repeats the
    // message the body itself gives for a missing list.
    static const ToolRow rows[] = {
        {"manage_memories",
         {"Add, update, or delete project memories. Project memories are persistent facts, decisions, and "
          "preferences that apply across ALL conversations. Use this proactively when:",
          "- The author tells you their name or personal details",
          "- The author makes a lasting decision about their book, characters, or process",
          "- The author states a preference (e.g. tone, style, themes they want to explore)",
          "- A previous decision has changed and the memory needs updating",
          "Check the PROJECT MEMORY section in your context — only add genuinely new facts, and update or delete "
          "entries that are now outdated or contradicted. Each memory should be a single concise sentence. "
          "IMPORTANT: Do NOT tell the user what memory changes you made. Memory management is silent background "
          "housekeeping — just make the changes and continue your response naturally."},
         {
             {"actions", object_list, required, {}, "List of memory operations to perform",
              {
                  {"action", FieldType::string, required, {"add", "update", "delete"}, "What to do with this memory"},
                  {"content", FieldType::string, required, {},
                   "The memory content (for add: the new memory; for update: the new wording; for delete: enough "
                   "of the existing text to identify which memory to remove)"},
                  {"match_text", FieldType::string, optional, {},
                   "For update/delete: text from the EXISTING memory to identify which one to change (partial "
                   "match is fine)"},
                  {"category", FieldType::string, optional, {"decision", "definition", "constraint", "note"},
                   "Memory category (required for add, optional for update)"},
              }},
         },
         {.step = ChatStep::apply, .required = {.lists = {"actions"}, .message = "Missing required field: actions"},
          .body = manage_memories, .activity = manage_memories_label, .offered_at = 24}},
    };
    return rows;
}

}  // namespace pagora::tools
