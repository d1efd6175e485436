/// The books a manuscript tool's call would change, found as its body finds them, for the lock check
/// of the tool rows.
#pragma once

#include <string>
#include <vector>

#include "tools/write_tool_executor.h"

namespace pagora::tools {

/// The current book (the prose tools write there).
std::vector<std::string> current_book(SQLite::Database&, const providers::JsonValue&, const ToolContext& context);
std::vector<std::string> book_of_new_chapter(SQLite::Database& connection, const providers::JsonValue& arguments,
                                             const ToolContext& context);
std::vector<std::string> book_of_new_scene(SQLite::Database& connection, const providers::JsonValue& arguments,
                                           const ToolContext& context);
std::vector<std::string> book_of_addressed_scene(SQLite::Database& connection, const providers::JsonValue& arguments,
                                                 const ToolContext& context);
std::vector<std::string> book_of_chapter_name(SQLite::Database& connection, const providers::JsonValue& arguments,
                                              const ToolContext& context);
std::vector<std::string> books_of_move(SQLite::Database& connection, const providers::JsonValue& arguments,
                                       const ToolContext& context);
std::vector<std::string> book_of_outline(SQLite::Database& connection, const providers::JsonValue& arguments,
                                         const ToolContext& context);

}  // namespace pagora::tools
