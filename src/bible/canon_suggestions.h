/// Canon suggestions: story-bible entities whose names contain a typed text, for the mention picker.
#pragma once

#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include "database/statement.h"

#include "json/record.h"

namespace pagora {

struct CanonSuggestion {
    std::string id;
    std::string name;
    std::string subtitle;
    std::string entity_type;
};

const json::Record<CanonSuggestion>& json_record(const CanonSuggestion*);

/// An event row (id, name, timeline name or NULL) as a suggestion; NULL gives an empty subtitle.
CanonSuggestion read_event_entity_row(const db::Row& row);
/// An item row (id, name, item type), all three required text.
CanonSuggestion read_item_entity_row(const db::Row& row);

/// Up to ten entities of each kind whose names (or a character's aliases text) contain `query`,
/// merged and sorted by lower-cased name, at most twenty.
std::vector<CanonSuggestion> suggest_canon_entities(SQLite::Database& db, const std::string& query);

}  // namespace pagora
