/// Conversations and their messages in the project database.
///
/// The shared operations take an open connection and throw the database layer's error (db::Error)
/// unchanged; the commands add their own failure text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/records/chat_records.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::chat {

/// Runs a statement of exactly one parameter with `id` bound as text to ?1; answers the changed rows.
int execute_with_id(SQLite::Database& connection, std::string_view sql, std::string_view id);

/// The conversation's messages, oldest first; an unknown or empty conversation gives none.
std::vector<db::ChatMessage> load_chat_history(SQLite::Database& connection, std::string_view group_id);

/// Stores one message, touches its conversation and answers the row as stored, all in one
/// transaction: a failure leaves no message behind.
db::ChatMessage insert_chat_message(SQLite::Database& connection, std::string_view id, std::string_view group_id,
                                std::string_view role, std::string_view content,
                                std::optional<std::int64_t> token_count);

/// The conversation's name; nothing when the database did not open, the row is missing or the
/// query fails. `open_connection` opens the database (its failure is swallowed); the connection is
/// closed before returning.
template <class Open>
std::optional<std::string> get_chat_group_name(Open&& open_connection, std::string_view group_id);

/// Deletes the message `from_message_id` of `group_id` and every message stored after it in that
/// conversation (by time, then insertion), then touches the conversation; one transaction.
/// Answers the number of deleted messages. A message of another conversation fails as unknown.
int delete_messages_from(SQLite::Database& connection, std::string_view group_id, std::string_view from_message_id);

std::optional<std::string> chat_group_name(SQLite::Database& connection, std::string_view group_id);

template <class Open>
std::optional<std::string> get_chat_group_name(Open&& open_connection, std::string_view group_id) {
    try {
        SQLite::Database connection = open_connection();
        return chat_group_name(connection, group_id);
    } catch (...) {
        return std::nullopt;
    }
}

/// The commands of conversations; they include those of their messages.
void register_chat_commands(ipc::Registry& registry);
/// The commands of the messages of a conversation.
void register_chat_message_commands(ipc::Registry& registry);

}  // namespace pagora::chat
