#include "bible/entity_operations.h"

#include <string>

#include <SQLiteCpp/Statement.h>

#include "bible/row_reading.h"
#include "database/project_layout.h"

namespace pagora {
namespace {

const std::string select_characters = std::string("SELECT ") + character_columns + " FROM characters";

constexpr const char* location_columns =
    "SELECT id, name, COALESCE(aliases, '[]'), parent_id, location_type, description, mood, sensory, history, "
    "COALESCE(featured_image, '') FROM locations";

constexpr const char* item_columns =
    "SELECT id, name, item_type, created_date, description, provenance, significance, requires_resolution, "
    "introduced_in_scene_id, resolved_in_scene_id, COALESCE(featured_image, '') FROM items";

constexpr const char* world_entry_columns =
    "SELECT id, name, category, content, COALESCE(featured_image, '') FROM world_entries";

constexpr const char* stamp = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";

Character read_character(SQLite::Statement& row) {
    Character out;
    out.id = rows::text(row, 0);
    out.name = rows::text(row, 1);
    out.aliases = rows::text(row, 2);
    out.role = rows::text(row, 3);
    out.description = rows::text(row, 4);
    out.appearance = rows::text(row, 5);
    out.personality = rows::text(row, 6);
    out.speaking_style = rows::text(row, 7);
    out.backstory = rows::text(row, 8);
    out.goals = rows::text(row, 9);
    out.strengths = rows::text(row, 10);
    out.weaknesses = rows::text(row, 11);
    out.arc_notes = rows::text(row, 12);
    out.featured_image = rows::text(row, 13);
    return out;
}

Location read_location(SQLite::Statement& row) {
    Location out;
    out.id = rows::text(row, 0);
    out.name = rows::text(row, 1);
    out.aliases = rows::text(row, 2);
    out.parent_id = rows::optional_text(row, 3);
    out.location_type = rows::text(row, 4);
    out.description = rows::text(row, 5);
    out.mood = rows::text(row, 6);
    out.sensory = rows::text(row, 7);
    out.history = rows::text(row, 8);
    out.featured_image = rows::text(row, 9);
    return out;
}

Item read_item(SQLite::Statement& row) {
    Item out;
    out.id = rows::text(row, 0);
    out.name = rows::text(row, 1);
    out.item_type = rows::text(row, 2);
    out.created_date = rows::text(row, 3);
    out.description = rows::text(row, 4);
    out.provenance = rows::text(row, 5);
    out.significance = rows::text(row, 6);
    out.requires_resolution = rows::flag(row, 7);
    out.introduced_in_scene_id = rows::optional_text(row, 8);
    out.resolved_in_scene_id = rows::optional_text(row, 9);
    out.featured_image = rows::text(row, 10);
    return out;
}

WorldEntry read_world_entry(SQLite::Statement& row) {
    WorldEntry out;
    out.id = rows::text(row, 0);
    out.name = rows::text(row, 1);
    out.category = rows::text(row, 2);
    out.content = rows::text(row, 3);
    out.featured_image = rows::text(row, 4);
    return out;
}

KnowledgeEntry read_knowledge_entry(SQLite::Statement& row) {
    KnowledgeEntry out;
    out.id = rows::text(row, 0);
    out.entity_type = rows::text(row, 1);
    out.entity_id = rows::text(row, 2);
    out.event_id = rows::text(row, 3);
    out.event_name = rows::optional_text(row, 4);
    out.timeline_id = rows::optional_text(row, 5);
    out.timeline_name = rows::optional_text(row, 6);
    out.content = rows::text(row, 7);
    return out;
}

/// Reads every row of a statement; the first row that fails ends the read with no partial list.
template <class Record, class Reader>
std::vector<Record> read_all(SQLite::Statement& statement, Reader reader) {
    std::vector<Record> out;
    while (statement.executeStep()) out.push_back(reader(statement));
    return out;
}

template <class Record, class Reader>
std::optional<Record> read_first(SQLite::Statement& statement, Reader reader) {
    if (!statement.executeStep()) return std::nullopt;
    return reader(statement);
}

template <class Record, class Reader>
std::vector<Record> select_all(SQLite::Database& db, const std::string& sql, Reader reader) {
    return rows::guarded([&] {
        SQLite::Statement statement(db, sql);
        return read_all<Record>(statement, reader);
    });
}

/// A name or alias look-up: exact name (ASCII case folded) or an alias that begins with the name.
template <class Record, class Reader>
std::optional<Record> select_by_name_or_alias(SQLite::Database& db, const std::string& columns_and_table,
                                              std::string_view name, Reader reader) {
    return rows::guarded([&] {
        SQLite::Statement statement(
            db, columns_and_table + " WHERE name = ?1 COLLATE NOCASE OR aliases LIKE ?2 COLLATE NOCASE ESCAPE '\\' LIMIT 1");
        statement.bind(1, std::string(name));
        statement.bind(2, "%\"" + escape_like(name) + "%");
        return read_first<Record>(statement, reader);
    });
}

template <class Record, class Reader>
std::optional<Record> select_by_name(SQLite::Database& db, const std::string& columns_and_table,
                                     std::string_view name, Reader reader) {
    return rows::guarded([&] {
        SQLite::Statement statement(db, columns_and_table + " WHERE name = ?1 COLLATE NOCASE LIMIT 1");
        statement.bind(1, std::string(name));
        return read_first<Record>(statement, reader);
    });
}

void bind_optional(SQLite::Statement& statement, int index, const std::optional<std::string>& value) {
    if (value) {
        statement.bind(index, *value);
    } else {
        statement.bind(index);
    }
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
    return select_all<Character>(db, select_characters + " ORDER BY name", read_character);
}

std::vector<Location> select_all_locations(SQLite::Database& db) {
    return select_all<Location>(db, std::string(location_columns) + " ORDER BY name", read_location);
}

std::vector<Item> select_all_items(SQLite::Database& db) {
    return select_all<Item>(db, std::string(item_columns) + " ORDER BY name", read_item);
}

std::vector<WorldEntry> select_all_world_entries(SQLite::Database& db) {
    return select_all<WorldEntry>(db, std::string(world_entry_columns) + " ORDER BY category, name", read_world_entry);
}

std::optional<Character> select_character_by_name(SQLite::Database& db, std::string_view name) {
    return select_by_name_or_alias<Character>(db, select_characters, name, read_character);
}

std::optional<Location> select_location_by_name(SQLite::Database& db, std::string_view name) {
    return select_by_name_or_alias<Location>(db, location_columns, name, read_location);
}

std::optional<Item> select_item_by_name(SQLite::Database& db, std::string_view name) {
    return select_by_name<Item>(db, item_columns, name, read_item);
}

std::optional<WorldEntry> select_world_entry_by_name(SQLite::Database& db, std::string_view name) {
    return select_by_name<WorldEntry>(db, world_entry_columns, name, read_world_entry);
}

Character insert_character_row(SQLite::Database& db, const std::string& name, const std::string& role) {
    Character out;
    out.id = new_uuid();
    out.name = name;
    out.role = role;
    rows::guarded([&] {
        SQLite::Statement statement(db, "INSERT INTO characters (id, name, role) VALUES (?1, ?2, ?3)");
        statement.bind(1, out.id);
        statement.bind(2, name);
        statement.bind(3, role);
        statement.exec();
    });
    return out;
}

Location insert_location_row(SQLite::Database& db, const std::string& name) {
    Location out;
    out.id = new_uuid();
    out.name = name;
    rows::guarded([&] {
        SQLite::Statement statement(db, "INSERT INTO locations (id, name) VALUES (?1, ?2)");
        statement.bind(1, out.id);
        statement.bind(2, name);
        statement.exec();
    });
    return out;
}

Item insert_item_row(SQLite::Database& db, const std::string& name) {
    Item out;
    out.id = new_uuid();
    out.name = name;
    rows::guarded([&] {
        SQLite::Statement statement(db, "INSERT INTO items (id, name) VALUES (?1, ?2)");
        statement.bind(1, out.id);
        statement.bind(2, name);
        statement.exec();
    });
    return out;
}

WorldEntry insert_world_entry_row(SQLite::Database& db, const std::string& name, const std::string& category) {
    WorldEntry out;
    out.id = new_uuid();
    out.name = name;
    out.category = category;
    rows::guarded([&] {
        SQLite::Statement statement(db, "INSERT INTO world_entries (id, name, category) VALUES (?1, ?2, ?3)");
        statement.bind(1, out.id);
        statement.bind(2, name);
        statement.bind(3, category);
        statement.exec();
    });
    return out;
}

void update_character_row(SQLite::Database& db, const Character& c) {
    rows::guarded([&] {
        SQLite::Statement statement(
            db, std::string("UPDATE characters SET name = ?2, aliases = ?3, role = ?4, description = ?5, appearance = ?6, "
                            "personality = ?7, speaking_style = ?8, backstory = ?9, goals = ?10, strengths = ?11, "
                            "weaknesses = ?12, arc_notes = ?13, updated_at = ") +
                    stamp + " WHERE id = ?1");
        const std::string* values[] = {&c.id,          &c.name,      &c.aliases,   &c.role,           &c.description,
                                       &c.appearance,  &c.personality, &c.speaking_style, &c.backstory, &c.goals,
                                       &c.strengths,   &c.weaknesses, &c.arc_notes};
        int index = 1;
        for (const std::string* value : values) statement.bind(index++, *value);
        statement.exec();
    });
}

void update_location_row(SQLite::Database& db, const Location& l) {
    rows::guarded([&] {
        SQLite::Statement statement(
            db, std::string("UPDATE locations SET name = ?2, aliases = ?3, parent_id = ?4, location_type = ?5, "
                            "description = ?6, mood = ?7, sensory = ?8, history = ?9, updated_at = ") +
                    stamp + " WHERE id = ?1");
        statement.bind(1, l.id);
        statement.bind(2, l.name);
        statement.bind(3, l.aliases);
        bind_optional(statement, 4, l.parent_id);
        statement.bind(5, l.location_type);
        statement.bind(6, l.description);
        statement.bind(7, l.mood);
        statement.bind(8, l.sensory);
        statement.bind(9, l.history);
        statement.exec();
    });
}

void update_item_row(SQLite::Database& db, const Item& item) {
    rows::guarded([&] {
        SQLite::Statement statement(
            db, std::string("UPDATE items SET name = ?2, item_type = ?3, created_date = ?4, description = ?5, "
                            "provenance = ?6, significance = ?7, requires_resolution = ?8, "
                            "introduced_in_scene_id = ?9, resolved_in_scene_id = ?10, updated_at = ") +
                    stamp + " WHERE id = ?1");
        statement.bind(1, item.id);
        statement.bind(2, item.name);
        statement.bind(3, item.item_type);
        statement.bind(4, item.created_date);
        statement.bind(5, item.description);
        statement.bind(6, item.provenance);
        statement.bind(7, item.significance);
        statement.bind(8, item.requires_resolution ? 1 : 0);
        bind_optional(statement, 9, item.introduced_in_scene_id);
        bind_optional(statement, 10, item.resolved_in_scene_id);
        statement.exec();
    });
}

void update_world_entry_row(SQLite::Database& db, const WorldEntry& entry) {
    rows::guarded([&] {
        SQLite::Statement statement(db, std::string("UPDATE world_entries SET name = ?2, category = ?3, content = ?4, "
                                                    "featured_image = ?5, updated_at = ") +
                                            stamp + " WHERE id = ?1");
        statement.bind(1, entry.id);
        statement.bind(2, entry.name);
        statement.bind(3, entry.category);
        statement.bind(4, entry.content);
        statement.bind(5, entry.featured_image);
        statement.exec();
    });
}

std::string get_character_name(SQLite::Database& db, const std::string& id) {
    SQLite::Statement statement(db, "SELECT name FROM characters WHERE id = ?1");
    statement.bind(1, id);
    if (!statement.executeStep()) throw SQLite::Exception("Query returned no rows");
    return statement.getColumn(0).getString();
}

std::vector<KnowledgeEntry> select_knowledge_for_entity(SQLite::Database& db, const std::string& entity_type,
                                                        const std::string& entity_id) {
    return rows::guarded([&] {
        SQLite::Statement statement(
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
        SQLite::Statement statement(db, "INSERT INTO knowledge_entries (id, entity_type, entity_id, event_id, content) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5)");
        statement.bind(1, out.id);
        statement.bind(2, entity_type);
        statement.bind(3, entity_id);
        statement.bind(4, event_id);
        statement.bind(5, content);
        statement.exec();
    });
    // The row is stored; a failed look-up of its event only leaves the three event fields empty.
    try {
        SQLite::Statement lookup(
            db, "SELECT e.name, e.timeline_id, t.name FROM events e LEFT JOIN timelines t ON t.id = e.timeline_id "
                "WHERE e.id = ?1");
        lookup.bind(1, event_id);
        if (lookup.executeStep()) {
            std::string event_name = rows::text(lookup, 0);
            std::string timeline_id = rows::text(lookup, 1);
            std::string timeline_name = rows::text(lookup, 2);
            out.event_name = std::move(event_name);
            out.timeline_id = std::move(timeline_id);
            out.timeline_name = std::move(timeline_name);
        }
    } catch (const SQLite::Exception&) {
    } catch (const AppError&) {
    }
    return out;
}

}  // namespace pagora
