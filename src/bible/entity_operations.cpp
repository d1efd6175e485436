/*
 * Reads and writes the story-bible rows on a connection that the caller owns. A column set for
 * each record type supplies the select list as well as the insert and update statements, so a
 * change of columns is made there and not in each statement here. Look-ups by name add a condition
 * to the shared select; inserts build the record in memory, write the named columns and return
 * that record without reading the row back. The write statements are static and built on first
 * use, and the connection is passed in anew each time.
 */
#include "bible/entity_operations.h"
#include "base/best_effort.h"

#include <string>

#include "database/access.h"
#include "database/project_layout.h"
#include "database/sql_utils.h"
#include "database/story_rows.h"

using pagora::base::best_effort;
using pagora::db::Character;
using pagora::db::Item;
using pagora::db::KnowledgeEntry;
using pagora::db::Location;
using pagora::db::WorldEntry;
using pagora::db::new_uuid;

namespace pagora::bible {
namespace {

// The row_to_character reader receives the columns in the order of this list, so the select and
// the reader belong together; the three functions below pair with their readers in the same way.
std::string character_select() { return "SELECT " + db::character_columns().list() + " FROM characters"; }
std::string location_select() { return "SELECT " + db::location_columns().list() + " FROM locations"; }
std::string item_select() { return "SELECT " + db::item_columns().list() + " FROM items"; }
std::string world_entry_select() { return "SELECT " + db::world_entry_columns().list() + " FROM world_entries"; }

// An exact name (ASCII case folded), or an alias that begins with the name: every alias in the stored
// JSON array text follows a double quotation mark. The name is escaped, so wildcards match only themselves.
#define BY_NAME_OR_ALIAS " WHERE name = ?1 COLLATE NOCASE OR aliases LIKE ?2 COLLATE NOCASE ESCAPE '\\' LIMIT 1"
// Takes ?1 alone, so a query that uses it binds just the name. There is no ORDER BY: if several
// rows share a name, which one is returned is left to SQLite.
#define BY_NAME " WHERE name = ?1 COLLATE NOCASE LIMIT 1"

// "Ann" becomes %"Ann%, which finds the alias "Anna" in ["Bo","Anna"] but not "Joann", where no
// quotation mark stands directly before the name.
std::string alias_prefix_pattern(std::string_view name) { return "%\"" + db::escape_like(name) + "%"; }

// The common path of the inserts and updates here. T is deduced from the statement and the record
// alike, so a statement built for one record type does not compile with a record of another. The
// wrapper gives callers the AppError that the header promises.
template <class T>
void write(SQLite::Database& db, const db::RowWrite<T>& statement, const T& record) {
    db::database_errors([&] { return db::run_write(db, statement, record); });
}

}  // namespace

std::vector<Character> select_all_characters(SQLite::Database& db) {
    return db::query_list(db, character_select() + " ORDER BY name", db::row_to_character);
}

std::vector<Location> select_all_locations(SQLite::Database& db) {
    return db::query_list(db, location_select() + " ORDER BY name", db::row_to_location);
}

std::vector<Item> select_all_items(SQLite::Database& db) {
    return db::query_list(db, item_select() + " ORDER BY name", db::row_to_item);
}

std::vector<WorldEntry> select_all_world_entries(SQLite::Database& db) {
    return db::query_list(db, world_entry_select() + " ORDER BY category, name", db::row_to_world_entry);
}

std::optional<Character> select_character_by_name(SQLite::Database& db, std::string_view name) {
    // The plain name is bound to ?1 and the alias pattern to ?2. Both conditions stand in one OR,
    // so an exact name has no precedence over an alias match in another row.
    return db::query_optional(db, character_select() + BY_NAME_OR_ALIAS, db::row_to_character, name,
                              alias_prefix_pattern(name));
}

std::optional<Location> select_location_by_name(SQLite::Database& db, std::string_view name) {
    return db::query_optional(db, location_select() + BY_NAME_OR_ALIAS, db::row_to_location, name,
                              alias_prefix_pattern(name));
}

std::optional<Item> select_item_by_name(SQLite::Database& db, std::string_view name) {
    return db::query_optional(db, item_select() + BY_NAME, db::row_to_item, name);
}

std::optional<WorldEntry> select_world_entry_by_name(SQLite::Database& db, std::string_view name) {
    return db::query_optional(db, world_entry_select() + BY_NAME, db::row_to_world_entry, name);
}

// Only three columns are written and the rest take the table's defaults, while the returned record
// holds the struct's own initial values for them. The two sets of defaults must agree for the
// result to equal the stored row.
Character insert_character_row(SQLite::Database& db, const std::string& name, const std::string& role) {
    Character out;
    out.id = new_uuid();
    out.name = name;
    out.role = role;
    static const auto insert = db::character_columns().insert("characters", {"id", "name", "role"});
    write(db, insert, out);
    return out;
}

Location insert_location_row(SQLite::Database& db, const std::string& name) {
    Location out;
    out.id = new_uuid();
    out.name = name;
    // The parent, the type and the other details are not part of the insert; they are stored later
    // through update_location_row.
    static const auto insert = db::location_columns().insert("locations", {"id", "name"});
    write(db, insert, out);
    return out;
}

Item insert_item_row(SQLite::Database& db, const std::string& name) {
    Item out;
    out.id = new_uuid();
    out.name = name;
    static const auto insert = db::item_columns().insert("items", {"id", "name"});
    write(db, insert, out);
    return out;
}

WorldEntry insert_world_entry_row(SQLite::Database& db, const std::string& name, const std::string& category) {
    WorldEntry out;
    out.id = new_uuid();
    out.name = name;
    out.category = category;
    // The category is stored at once because the full list is ordered by it before the name.
    static const auto insert = db::world_entry_columns().insert("world_entries", {"id", "name", "category"});
    write(db, insert, out);
    return out;
}

void update_character_row(SQLite::Database& db, const Character& c) {
    // Without a column list the statement covers the columns that the set counts as editable.
    // Passing a list narrows it, as the image code does with featured_image.
    static const auto update = db::character_columns().update("characters");
    write(db, update, c);
}

void update_location_row(SQLite::Database& db, const Location& l) {
    static const auto update = db::location_columns().update("locations");
    write(db, update, l);
}

void update_item_row(SQLite::Database& db, const Item& item) {
    static const auto update = db::item_columns().update("items");
    write(db, update, item);
}

void update_world_entry_row(SQLite::Database& db, const WorldEntry& entry) {
    // Unlike the other three updates this one includes the image path, so the record must carry
    // the current path or the stored one is overwritten.
    static const auto update = db::world_entry_columns().update("world_entries");
    write(db, update, entry);
}

std::string get_character_name(SQLite::Database& db, const std::string& id) {
    // Not wrapped in database_errors, so a caller that needs an AppError has to convert the
    // failure itself, for instance with pagora::rows::guarded.
    return db::single(db, "SELECT name FROM characters WHERE id = ?1", db::read_text_column0, id);
}

std::vector<KnowledgeEntry> select_knowledge_for_entity(SQLite::Database& db, const std::string& entity_type,
                                                        const std::string& entity_id) {
    // The left joins keep entries whose event or timeline is missing; inner joins would drop them.
    // The 999 sorts those behind lower positions: entries at timeline 1 event 2, at no event, and
    // at timeline 0 event 5 come out as (0, 5), (1, 2), (999, 999).
    return db::query_list(db,
                          "SELECT " + db::knowledge_entry_columns().list() +
                              " FROM knowledge_entries k LEFT JOIN events e ON e.id = k.event_id "
                          "LEFT JOIN timelines t ON t.id = e.timeline_id WHERE k.entity_type = ?1 AND k.entity_id = ?2 "
                          "ORDER BY COALESCE(t.sort_order, 999), COALESCE(e.sort_order, 999)",
                          db::row_to_knowledge_entry, entity_type, entity_id);
}

KnowledgeEntry insert_knowledge_entry_row(SQLite::Database& db, const std::string& entity_type,
                                          const std::string& entity_id, const std::string& event_id,
                                          const std::string& content) {
    KnowledgeEntry out;
    out.id = new_uuid();
    out.entity_type = entity_type;
    out.entity_id = entity_id;
    out.event_id = event_id;
    out.content = content;
    // The event name and the two timeline fields are not stored with the entry. They are derived
    // from the event, here by the look-up below and in select_knowledge_for_entity by its joins.
    static const auto insert = db::knowledge_entry_columns().insert(
        "knowledge_entries", {"id", "entity_type", "entity_id", "event_id", "content"});
    write(db, insert, out);
    // The row is stored; a failed look-up of its event only leaves the three event fields empty.
    best_effort("read the knowledge entry's event", [&] {
        struct EventPlace {
            std::string event_name, timeline_id, timeline_name;
        };
        // The left join still finds an event that has no timeline row, so its name is not lost.
        auto place = db::first(
            db, "SELECT e.name, e.timeline_id, t.name FROM events e LEFT JOIN timelines t ON t.id = e.timeline_id "
                "WHERE e.id = ?1",
            [](const db::Row& row) { return EventPlace{row.text(0), row.text(1), row.text(2)}; }, event_id);
        // The fields are filled only after the whole row has been read, so a failure in the
        // look-up cannot leave some of them set. An id that matches no event leaves them as they
        // were.
        if (place) {
            out.event_name = std::move(place->event_name);
            out.timeline_id = std::move(place->timeline_id);
            out.timeline_name = std::move(place->timeline_name);
        }
    });
    return out;
}

}  // namespace pagora::bible
