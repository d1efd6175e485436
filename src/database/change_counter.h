/// A count, per project database, of the rows that this process's connections changed outside the
/// conversations' own tables, so that a reader can tell that nothing it read has changed since.
#pragma once

#include <cstdint>
#include <filesystem>

#include <SQLiteCpp/Database.h>

namespace pagora::db {

/// Counts, from now on, the rows the connection inserts, updates or deletes in `database` (a project
/// database's path), leaving out those of the conversations' own tables: chat_groups, chat_messages,
/// chat_memories, chat_pinned_context and message_feedback. A change that is rolled back counts too.
void count_changes(SQLite::Database& connection, const std::filesystem::path& database);

/// The count of `database` so far (0 before its first change). Changes made by another process, or by a
/// connection opened without count_changes, are not in it.
std::uint64_t changes_outside_conversations(const std::filesystem::path& database);

}  // namespace pagora::db
