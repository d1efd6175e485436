/// The breadcrumb line of the editor's place: book, chapter, scene, synopsis and point of view.
#pragma once

#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

namespace pagora::chat_turn {

/// The open book's label, then (for an open scene) its chapter, number, synopsis and point of view,
/// joined by ", "; none when nothing matched. A failed read of the books, chapters or scenes throws
/// its AppError.
std::optional<std::string> describe_editor_location(SQLite::Database& connection,
                                                    const std::optional<std::string>& book_id,
                                                    const std::optional<std::string>& scene_id);

}  // namespace pagora::chat_turn
