/// The project context of a turn, reusing the one the last turn built when nothing it reads changed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "chat_turn/project_context.h"

namespace pagora::chat_turn {

/// build_project_context on `connection` to `database`. The parts that do not depend on the conversation
/// are the last build's when it was for the same database file and book and no row outside the
/// conversations' own tables changed since (db::changes_outside_conversations); the conversation's prompt
/// and pinned lines are read each time.
ProjectContext project_context_for_turn(SQLite::Database& connection, const std::filesystem::path& database,
                                        std::string_view group_id, const std::optional<std::string>& current_book_id);

/// render_story_bible(connection, "full", none), the last turn's when it was for the same database file
/// and no row outside the conversations' own tables changed since.
std::optional<std::string> story_bible_for_turn(SQLite::Database& connection, const std::filesystem::path& database);

}  // namespace pagora::chat_turn
