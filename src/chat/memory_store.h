/// The project's memories: decisions, definitions, constraints and notes every conversation sees.
///
/// Row operations throw AppError::database ("Database error: …") on any database failure.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/records/chat_records.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::chat {

std::uint32_t count_project_memories(SQLite::Database& connection);
/// Every memory, newest first.
std::vector<db::ProjectMemory> list_project_memory_rows(SQLite::Database& connection);
/// Stores a memory and answers it as stored (with the database's created_at).
db::ProjectMemory insert_project_memory(SQLite::Database& connection, std::string_view id, std::string_view category,
                                    std::string_view content, const std::optional<std::string>& source_group_id);
void update_project_memory_row(SQLite::Database& connection, std::string_view id, std::string_view category,
                               std::string_view content);
void delete_project_memory_row(SQLite::Database& connection, std::string_view id);

/// The significant words of a text: split at every character that is neither a Unicode letter or
/// number nor an apostrophe, apostrophes stripped from the ends, lower-cased, at least 3 bytes and
/// no stop word.
std::set<std::string> memory_word_set(std::string_view text);

/// The id of the stored memory most like `text`: one whose content contains or is contained in the
/// text (case-insensitive) wins at once, otherwise the best word-set overlap of at least 0.35.
/// A blank text, and memories with blank content, never match.
std::optional<std::string> find_similar_memory(SQLite::Database& connection, std::string_view text);

void register_memory_commands(ipc::Registry& registry);

}  // namespace pagora::chat
