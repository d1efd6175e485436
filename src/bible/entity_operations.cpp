#include "bible/entity_operations.h"

#include <string>

#include "bible/database_errors.h"
#include "database/project_layout.h"
#include "database/statement.h"

namespace pagora {
namespace {

// Whole statements are built from literals so each is one constant text.
#define CHARACTER_SELECT                                                                                       \
    "SELECT id, name, aliases, role, description, appearance, personality, speaking_style, backstory, goals, " \
    "strengths, weaknesses, arc_notes, featured_image FROM characters"
#define LOCATION_SELECT                                                                                         \
    "SELECT id, name, COALESCE(aliases, '[]'), parent_id, location_type, description, mood, sensory, history, " \
    "COALESCE(featured_image, '') FROM locations"
#define ITEM_SELECT                                                                                           \
    "SELECT id, name, item_type, created_date, description, provenance, significance, requires_resolution, " \
    "introduced_in_scene_id, resolved_in_scene_id, COALESCE(featured_image, '') FROM items"
#define WORLD_ENTRY_SELECT "SELECT id, name, category, content, COALESCE(featured_image, '') FROM world_entries"
#define BY_NAME_OR_ALIAS " WHERE name = ?1 COLLATE NOCASE OR aliases LIKE ?2 COLLATE NOCASE ESCAPE '\\' LIMIT 1"
#define BY_NAME " WHERE name = ?1 COLLATE NOCASE LIMIT 1"

Character read_character(const db::Row& row) {
    Character out;
    out.id = row.text(0);
    out.name = row.text(1);
    out.aliases = row.text(2);
    out.role = row.text(3);
    out.description = row.text(4);
    out.appearance = row.text(5);
    out.personality = row.text(6);
    out.speaking_style = row.text(7);
    out.backstory = row.text(8);
    out.goals = row.text(9);
    out.strengths = row.text(10);
    out.weaknesses = row.text(11);
    out.arc_notes = row.text(12);
    out.featured_image = row.text(13);
    return out;
}

Location read_location(const db::Row& row) {
    Location out;
    out.id = row.text(0);
    out.name = row.text(1);
    out.aliases = row.text(2);
    out.parent_id = row.optional_text(3);
    out.location_type = row.text(4);
    out.description = row.text(5);
    out.mood = row.text(6);
    out.sensory = row.text(7);
    out.history = row.text(8);
    out.featured_image = row.text(9);
    return out;
}

Item read_item(const db::Row& row) {
    Item out;
    out.id = row.text(0);
    out.name = row.text(1);
    out.item_type = row.text(2);
    out.created_date = row.text(3);
    out.description = row.text(4);
    out.provenance = row.text(5);
    out.significance = row.text(6);
    out.requires_resolution = row.flag(7);
    out.introduced_in_scene_id = row.optional_text(8);
    out.resolved_in_scene_id = row.optional_text(9);
    out.featured_image = row.text(10);
    return out;
}

WorldEntry read_world_entry(const db::Row& row) {
    WorldEntry out;
    out.id = row.text(0);
    out.name = row.text(1);
    out.category = row.text(2);
    out.content = row.text(3);
    out.featured_image = row.text(4);
    return out;
}

KnowledgeEntry read_knowledge_entry(const db::Row& row) {
    KnowledgeEntry out;
    out.id = row.text(0);
    out.entity_type = row.text(1);
    out.entity_id = row.text(2);
    out.event_id = row.text(3);
    out.event_name = row.optional_text(4);
    out.timeline_id = row.optional_text(5);
    out.timeline_name = row.optional_text(6);
    out.content = row.text(7);
    return out;
}

/// Reads every row of a statement; the first row that fails ends the read with no partial list.
template <class Record, class Reader>
std::vector<Record> read_all(db::Statement& statement, Reader reader) {
    std::vector<Record> out;
    while (statement.step()) out.push_back(reader(statement.row()));
    return out;
}

template <class Record, class Reader>
std::optional<Record> read_first(db::Statement& statement, Reader reader) {
    if (!statement.step()) return std::nullopt;
    return reader(statement.row());
}

template <class Record, class Reader>
std::vector<Record> select_all(SQLite::Database& db, const char* sql, Reader reader) {
    return rows::guarded([&] {
        db::Statement statement(db, sql);
        return read_all<Record>(statement, reader);
    });
}

/// A name or alias look-up: exact name (ASCII case folded) or an alias that begins with the name.
template <class Record, class Reader>
std::optional<Record> select_by_name_or_alias(SQLite::Database& db, const char* sql, std::string_view name,
                                              Reader reader) {
    return rows::guarded([&] {
        db::Statement statement(db, sql);
        statement.bind(1, name);
        statement.bind(2, "%\"" + escape_like(name) + "%");
        return read_first<Record>(statement, reader);
    });
}

template <class Record, class Reader>
std::optional<Record> select_by_name(SQLite::Database& db, const char* sql, std::string_view name, Reader reader) {
    return rows::guarded([&] {
        db::Statement statement(db, sql);
        statement.bind(1, name);
        return read_first<Record>(statement, reader);
    });
}

}  // namespace

std::string escape_like(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::vector<Character> select_all_characters(SQLite::Database& db) {
    return select_all<Character>(db, CHARACTER_SELECT " ORDER BY name", read_character);
}

std::vector<Location> select_all_locations(SQLite::Database& db) {
    return select_all<Location>(db, LOCATION_SELECT " ORDER BY name", read_location);
}

std::vector<Item> select_all_items(SQLite::Database& db) {
    return select_all<Item>(db, ITEM_SELECT " ORDER BY name", read_item);
}

std::vector<WorldEntry> select_all_world_entries(SQLite::Database& db) {
    return select_all<WorldEntry>(db, WORLD_ENTRY_SELECT " ORDER BY category, name", read_world_entry);
}

std::optional<Character> select_character_by_name(SQLite::Database& db, std::string_view name) {
    return select_by_name_or_alias<Character>(db, CHARACTER_SELECT BY_NAME_OR_ALIAS, name, read_character);
}

std::optional<Location> select_location_by_name(SQLite::Database& db, std::string_view name) {
    return select_by_name_or_alias<Location>(db, LOCATION_SELECT BY_NAME_OR_ALIAS, name, read_location);
}

std::optional<Item> select_item_by_name(SQLite::Database& db, std::string_view name) {
    return select_by_name<Item>(db, ITEM_SELECT BY_NAME, name, read_item);
}

std::optional<WorldEntry> select_world_entry_by_name(SQLite::Database& db, std::string_view name) {
    return select_by_name<WorldEntry>(db, WORLD_ENTRY_SELECT BY_NAME, name, read_world_entry);
}

Character insert_character_row(SQLite::Database& db, const std::string& name, const std::string& role) {
    Character out;
    out.id = new_uuid();
    out.name = name;
    out.role = role;
    rows::guarded([&] {
        db::Statement statement(db, "INSERT INTO characters (id, name, role) VALUES (?1, ?2, ?3)");
        statement.bind(1, out.id);
        statement.bind(2, name);
        statement.bind(3, role);
        statement.execute();
    });
    return out;
}

Location insert_location_row(SQLite::Database& db, const std::string& name) {
    Location out;
    out.id = new_uuid();
    out.name = name;
    rows::guarded([&] {
        db::Statement statement(db, "INSERT INTO locations (id, name) VALUES (?1, ?2)");
        statement.bind(1, out.id);
        statement.bind(2, name);
        statement.execute();
    });
    return out;
}

Item insert_item_row(SQLite::Database& db, const std::string& name) {
    Item out;
    out.id = new_uuid();
    out.name = name;
    rows::guarded([&] {
        db::Statement statement(db, "INSERT INTO items (id, name) VALUES (?1, ?2)");
        statement.bind(1, out.id);
        statement.bind(2, name);
        statement.execute();
    });
    return out;
}

WorldEntry insert_world_entry_row(SQLite::Database& db, const std::string& name, const std::string& category) {
    WorldEntry out;
    out.id = new_uuid();
    out.name = name;
    out.category = category;
    rows::guarded([&] {
        db::Statement statement(db, "INSERT INTO world_entries (id, name, category) VALUES (?1, ?2, ?3)");
        statement.bind(1, out.id);
        statement.bind(2, name);
        statement.bind(3, category);
        statement.execute();
    });
    return out;
}

void update_character_row(SQLite::Database& db, const Character& c) {
    rows::guarded([&] {
        db::Statement statement(
            db, "UPDATE characters SET name = ?2, aliases = ?3, role = ?4, description = ?5, appearance = ?6, "
                            "personality = ?7, speaking_style = ?8, backstory = ?9, goals = ?10, strengths = ?11, "
                            "weaknesses = ?12, arc_notes = ?13, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1");
        const std::string* values[] = {&c.id,          &c.name,      &c.aliases,   &c.role,           &c.description,
                                       &c.appearance,  &c.personality, &c.speaking_style, &c.backstory, &c.goals,
                                       &c.strengths,   &c.weaknesses, &c.arc_notes};
        int index = 1;
        for (const std::string* value : values) statement.bind(index++, *value);
        statement.execute();
    });
}

void update_location_row(SQLite::Database& db, const Location& l) {
    rows::guarded([&] {
        db::Statement statement(
            db, "UPDATE locations SET name = ?2, aliases = ?3, parent_id = ?4, location_type = ?5, "
                            "description = ?6, mood = ?7, sensory = ?8, history = ?9, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1");
        statement.bind(1, l.id);
        statement.bind(2, l.name);
        statement.bind(3, l.aliases);
        statement.bind(4, l.parent_id);
        statement.bind(5, l.location_type);
        statement.bind(6, l.description);
        statement.bind(7, l.mood);
        statement.bind(8, l.sensory);
        statement.bind(9, l.history);
        statement.execute();
    });
}

void update_item_row(SQLite::Database& db, const Item& item) {
    rows::guarded([&] {
        db::Statement statement(
            db, "UPDATE items SET name = ?2, item_type = ?3, created_date = ?4, description = ?5, "
                            "provenance = ?6, significance = ?7, requires_resolution = ?8, "
                            "introduced_in_scene_id = ?9, resolved_in_scene_id = ?10, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1");
        statement.bind(1, item.id);
        statement.bind(2, item.name);
        statement.bind(3, item.item_type);
        statement.bind(4, item.created_date);
        statement.bind(5, item.description);
        statement.bind(6, item.provenance);
        statement.bind(7, item.significance);
        statement.bind(8, item.requires_resolution);
        statement.bind(9, item.introduced_in_scene_id);
        statement.bind(10, item.resolved_in_scene_id);
        statement.execute();
    });
}

void update_world_entry_row(SQLite::Database& db, const WorldEntry& entry) {
    rows::guarded([&] {
        db::Statement statement(db, "UPDATE world_entries SET name = ?2, category = ?3, content = ?4, "
                                                    "featured_image = ?5, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1");
        statement.bind(1, entry.id);
        statement.bind(2, entry.name);
        statement.bind(3, entry.category);
        statement.bind(4, entry.content);
        statement.bind(5, entry.featured_image);
        statement.execute();
    });
}

std::string get_character_name(SQLite::Database& db, const std::string& id) {
    db::Statement statement(db, "SELECT name FROM characters WHERE id = ?1");
    statement.bind(1, id);
    if (!statement.step()) throw db::Error("Query returned no rows");
    return statement.row().text(0);
}

std::vector<KnowledgeEntry> select_knowledge_for_entity(SQLite::Database& db, const std::string& entity_type,
                                                        const std::string& entity_id) {
    return rows::guarded([&] {
        db::Statement statement(
            db,
            "SELECT k.id, k.entity_type, k.entity_id, k.event_id, e.name, e.timeline_id, t.name, k.content "
            "FROM knowledge_entries k LEFT JOIN events e ON e.id = k.event_id "
            "LEFT JOIN timelines t ON t.id = e.timeline_id WHERE k.entity_type = ?1 AND k.entity_id = ?2 "
            "ORDER BY COALESCE(t.sort_order, 999), COALESCE(e.sort_order, 999)");
        statement.bind(1, entity_type);
        statement.bind(2, entity_id);
        return read_all<KnowledgeEntry>(statement, read_knowledge_entry);
    });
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
    rows::guarded([&] {
        db::Statement statement(db, "INSERT INTO knowledge_entries (id, entity_type, entity_id, event_id, content) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5)");
        statement.bind(1, out.id);
        statement.bind(2, entity_type);
        statement.bind(3, entity_id);
        statement.bind(4, event_id);
        statement.bind(5, content);
        statement.execute();
    });
    // The row is stored; a failed look-up of its event only leaves the three event fields empty.
    try {
        db::Statement lookup(
            db, "SELECT e.name, e.timeline_id, t.name FROM events e LEFT JOIN timelines t ON t.id = e.timeline_id "
                "WHERE e.id = ?1");
        lookup.bind(1, event_id);
        if (lookup.step()) {
            const db::Row row = lookup.row();
            std::string event_name = row.text(0);
            std::string timeline_id = row.text(1);
            std::string timeline_name = row.text(2);
            out.event_name = std::move(event_name);
            out.timeline_id = std::move(timeline_id);
            out.timeline_name = std::move(timeline_name);
        }
    } catch (const std::exception&) {
    }
    return out;
}

}  // namespace pagora
