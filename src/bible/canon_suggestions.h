/// Canon suggestions: story-bible entities whose names contain a typed text, for the mention picker.
#pragma once

#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/records/story_records.h"

namespace pagora::bible {

/// Up to ten entities of each kind whose names (or a character's aliases text) contain `query`,
/// merged and sorted by lower-cased name, at most twenty.
std::vector<db::CanonSuggestion> suggest_canon_entities(SQLite::Database& db, const std::string& query);

}  // namespace pagora::bible
