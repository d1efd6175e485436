/// Markdown profiles of @mentioned story-bible entities for the assistant's prompt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/records/story_records.h"

namespace pagora::chat {

/// One profile block per entity found (character, location, item, event, then world entry, by
/// name or alias, ASCII case ignored), each entity once, joined by "\n\n---\n\n"; nothing when no
/// name matched. A failed look-up throws its AppError.
std::optional<std::string> resolve_mentions(SQLite::Database& connection, const std::vector<std::string>& names,
                                            bool compact);

/// Appends the "### Relationships" lines of the character `character_id`; nothing without any.
void format_relationships_block(SQLite::Database& connection, std::vector<std::string>& lines,
                                const std::string& character_id, const std::vector<db::Relationship>& relationships);

/// The text's first paragraph within `byte_limit` bytes (cut on a character boundary, before the
/// last space, comma or full stop), marked as truncated; the whole text when it fits.
std::string truncate_profile_text(std::string_view text, std::size_t byte_limit);

/// "**{label}:** {value}", or nothing for an empty value.
std::optional<std::string> labelled_field_line(std::string_view label, std::string_view value);

}  // namespace pagora::chat
