/// The manuscript tools' bodies without the executor's checks, and how the prose tools find where to
/// insert.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "providers/provider_types.h"
#include "tools/write_tool_executor.h"

namespace pagora::tools {

/// The body of the write tool `name` run with the call's arguments, before any check of the executor;
/// nothing for a read tool or an unknown name.
std::optional<ToolResult> run_manuscript_tool(SQLite::Database& connection, std::string_view name,
                                              const providers::JsonValue& arguments, const ToolContext& context);

// The prose tools refuse a target chapter or scene whose book is "final" or "published" ("Book is
// locked …"), and write the scene file only inside the working directory's "manuscripts" folder,
// through the scene-file writer (which stores the word count).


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

/// The book create_chapter adds to: `book_id`, else the book `book_name` means, else the current one.
std::optional<std::string> new_chapter_book(SQLite::Database& connection, const providers::JsonValue& arguments,
                                            const std::optional<std::string>& book_id);

}  // namespace pagora::tools
