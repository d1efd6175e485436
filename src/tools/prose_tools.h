/// The prose write tools: a new scene with its text, and the text of an existing scene replaced or
/// added to after an anchor passage.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "json/record_fwd.h"
#include "tools/write_tool_executor.h"
#include "workspace/manuscript_records.h"

namespace pagora::tools {

ToolResult write_scene(SQLite::Database& connection, const providers::JsonValue& arguments, const ToolContext& context);
ToolResult replace_scene_content(SQLite::Database& connection, const providers::JsonValue& arguments,
                                 const ToolContext& context);
ToolResult insert_into_scene(SQLite::Database& connection, const providers::JsonValue& arguments,
                             const ToolContext& context);

// What the prose tools share.

/// The status a scene written by a tool takes.
inline constexpr std::string_view kAiUpdated = "ai_updated";

/// The markdown `content` as scene HTML, keeping the marks of the "_original_content" argument.
std::string scene_html(const providers::JsonValue& arguments, std::string_view content);

/// The error's own text, without its kind's prefix ("Invalid project: ", "IO error: ").
std::string plain_text(const AppError& error);

/// Runs a follow-up write whose failure the tool ignores.
template <class Write>
void ignoring_errors(Write&& write) {
    base::best_effort("write an optional link", [&] {
        write();
    });
}

/// The refusal of a chapter whose book is "final" or "published".
std::optional<std::string> locked_chapter(SQLite::Database& connection, const std::string& chapter_id);

ToolResult prose_success(std::string_view tool, std::string message, const workspace::Scene& scene, json::Json data);

}  // namespace pagora::tools
