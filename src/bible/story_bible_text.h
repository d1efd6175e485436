/// The story bible as one Markdown text for prompts and the assistant's story-bible read tool.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

namespace pagora::bible {

/// Renders `section` ("full", "characters", "items", "timeline" or "knowledge") from the caller's
/// connection; only reads. Never fails: what cannot be read is left out. Answers nothing when the text
/// is empty or white space; `filter` narrows the knowledge section to characters whose name contains it.
std::optional<std::string> render_story_bible(SQLite::Database& db, std::string_view section,
                                              std::optional<std::string_view> filter);

/// A value cut for one line: trimmed, its first line only, at most 200 bytes, cut back to the last space.
std::string clip_for_story_bible(std::string_view text);

}  // namespace pagora::bible
