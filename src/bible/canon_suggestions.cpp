/*
 * Finds story-bible entities for a typed text by running one escaped LIKE pattern through a table
 * of queries, one per kind of entity. The rows are gathered in table order, sorted by lower-cased
 * name and cut to a fixed length. The command at the end opens the project's database and passes
 * the connection to the search, which keeps no state between calls.
 */
#include "bible/canon_suggestions.h"

#include <algorithm>

#include "bible/bible_commands.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/story_rows.h"
#include "ipc/command.h"
#include "text/utf8_text.h"

using pagora::db::CanonSuggestion;
using pagora::db::open_existing_project_database;
using pagora::text::to_lower_unicode;

namespace pagora::bible {
namespace {

// Applies after the merge. With ten rows from each of the five queries, 50 are gathered and the
// first 20 by name are kept.
constexpr std::size_t max_suggestions = 20;

CanonSuggestion read_character_entity_row(const db::Row& row) {
    return db::read_entity_suggestion_row(row, "character");
}
CanonSuggestion read_location_entity_row(const db::Row& row) { return db::read_entity_suggestion_row(row, "location"); }
CanonSuggestion read_world_entity_row(const db::Row& row) { return db::read_entity_suggestion_row(row, "world_entry"); }

// Pairs a statement with the function that reads its rows, so the column order (id, name, detail)
// must suit the reader. The statements take the pattern as ?1 alone, which is bound once even
// where the text uses it twice.
struct SuggestionQuery {
    const char* sql;
    CanonSuggestion (*read)(const db::Row&);
};

// Patterns escape the typed text, so "%", "_" and "\" match only themselves.
const SuggestionQuery suggestion_queries[] = {
    {"SELECT id, name, role FROM characters WHERE name LIKE ?1 COLLATE NOCASE ESCAPE '\\' OR aliases LIKE ?1 "
     "COLLATE NOCASE ESCAPE '\\' ORDER BY name LIMIT 10",
     read_character_entity_row},
    {"SELECT id, name, location_type FROM locations WHERE name LIKE ?1 COLLATE NOCASE ESCAPE '\\' ORDER BY name "
     "LIMIT 10",
     read_location_entity_row},
    {"SELECT id, name, item_type FROM items WHERE name LIKE ?1 COLLATE NOCASE ESCAPE '\\' ORDER BY name LIMIT 10",
     db::read_item_entity_row},
    {"SELECT e.id, e.name, t.name FROM events e LEFT JOIN timelines t ON t.id = e.timeline_id WHERE e.name LIKE ?1 "
     "COLLATE NOCASE ESCAPE '\\' ORDER BY e.name LIMIT 10",
     db::read_event_entity_row},
    {"SELECT id, name, category FROM world_entries WHERE name LIKE ?1 COLLATE NOCASE ESCAPE '\\' ORDER BY name "
     "LIMIT 10",
     read_world_entity_row},
};

}  // namespace

std::vector<CanonSuggestion> suggest_canon_entities(SQLite::Database& db, const std::string& query) {
    std::string pattern = db::like_contains(query);
    std::vector<CanonSuggestion> found;
    for (const SuggestionQuery& kind : suggestion_queries) {
        std::vector<CanonSuggestion> rows = db::query_list(db, kind.sql, kind.read, pattern);
        found.insert(found.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    // Sorting keys with indexes folds each name once instead of at every comparison, and leaves
    // the records in place until their order is known.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(found.size());
    for (std::size_t index = 0; index < found.size(); ++index) keys.emplace_back(to_lower_unicode(found[index].name), index);
    // Stability settles ties by table order: a character "Raven" and an item "raven" share the key
    // "raven", and the character comes first.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CanonSuggestion> out;
    for (const auto& key : keys) {
        if (out.size() == max_suggestions) break;
        // An index occurs once in the keys, so no record is read again after it has been moved
        // from.
        out.push_back(std::move(found[key.second]));
    }
    return out;
}

void register_canon_suggestion_commands(ipc::Registry& registry) {
    registry.add(ipc::command("suggest_canon_entities", ipc::RunMode::within_call, {"projectId", "query"},
                              [](const std::string& project_id, const std::string& query) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return suggest_canon_entities(db, query);
                              }));
}

}  // namespace pagora::bible
