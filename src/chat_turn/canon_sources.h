/// What the canon context is made from besides the mention profiles.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chat_turn/turn_utilities.h"

namespace SQLite {
class Database;
}

namespace pagora::chat_turn {

/// Names in the entity markers of the newest assistant messages, each once.
std::vector<std::string> history_mentions_of(const std::vector<MessageInput>& history);

/// "ENTITY INDEX (all entities in this project):" and a line each for the characters, locations and items
/// there are; nothing when there are none (or none can be read).
std::optional<std::string> entity_index(SQLite::Database& connection);

}  // namespace pagora::chat_turn
