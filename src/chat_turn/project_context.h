/// The compact picture of the project that the system prompt carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

namespace pagora::chat_turn {

/// Seven optional texts; a present text is never empty.
struct ProjectContext {
    /// The book's concept, or each book's under its name ("concept" is a keyword).
    std::optional<std::string> concepts;
    std::optional<std::string> world;
    std::optional<std::string> structure;
    std::optional<std::string> prompt;
    std::optional<std::string> memory;
    std::optional<std::string> author_notes;
    std::optional<std::string> thread_context;
};

/// Reads the project's books, chapters, scene outlines, world entries, memories, notes, story-bible
/// counts and the group's prompt and pinned lines. Throws the failure of the books, chapters, scene
/// outlines, world entries, memories or notes; the rest read as nothing.
ProjectContext build_project_context(SQLite::Database& connection, std::string_view group_id,
                                     const std::optional<std::string>& current_book_id);

/// A chapter summary's first sentence, or its first 150 bytes cut at a space.
std::string summary_excerpt(std::string_view summary);

}  // namespace pagora::chat_turn
