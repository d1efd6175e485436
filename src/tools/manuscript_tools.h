/// The write tools that shape a book's manuscript: prose into scene files, chapters and scenes added,
/// deleted and moved, and the outline preview.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "providers/provider_types.h"
#include "tools/write_tool_executor.h"

namespace pagora::tools {

/// The body of `name` when it is one of the tools below, run with the call's arguments; nothing for any
/// other name.
std::optional<ToolResult> run_manuscript_tool(SQLite::Database& connection, std::string_view name,
                                              const JsonValue& arguments, const ToolContext& context);

// --- prose -----------------------------------------------------------------------------
// Each refuses a target chapter or scene whose book is "final" or "published" ("Book is locked …"), and
// writes the scene file only inside the working directory's "manuscripts" folder, through the
// scene-file writer (which stores the word count).

/// A new scene at the end of its chapter, with its fields and its prose; status "ai_updated".
ToolResult write_scene(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);
/// The whole prose of a scene replaced; status "ai_updated".
ToolResult replace_scene_content(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);
/// Prose inserted after the block in which the anchor ends; status "ai_updated".
ToolResult insert_into_scene(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context);

/// The byte position in `html` after the block in which `anchor` ends: found exactly, else ignoring
/// letter case, else in the visible text with white space collapsed (and, when none finds it, the same
/// with the anchor escaped as the tools write prose); nothing when none finds it or no block closes
/// after the first find.
std::optional<std::size_t> find_anchor_position(std::string_view html, std::string_view anchor);
/// The position just after the first "</p>", "</h1>" … "</h6>", "</blockquote>" or "</li>" found at or
/// after `position`, or nothing.
std::optional<std::size_t> block_end_after(std::string_view html, std::size_t position);
/// Every run of Unicode white space as one space, trimmed at both ends.
std::string collapse_whitespace(std::string_view text);

// --- chapters and scenes ---------------------------------------------------------------

/// The book create_chapter adds to: `book_id`, else the book `book_name` means, else the current one.
std::optional<std::string> new_chapter_book(SQLite::Database& connection, const JsonValue& arguments,
                                            const std::optional<std::string>& book_id);

ToolResult create_chapter(SQLite::Database& connection, const JsonValue& arguments,
                          const std::optional<std::string>& book_id);
ToolResult delete_scene(SQLite::Database& connection, const JsonValue& arguments,
                        const std::optional<std::string>& book_id);
ToolResult reorder_scene(SQLite::Database& connection, const JsonValue& arguments,
                         const std::optional<std::string>& book_id);

}  // namespace pagora::tools
