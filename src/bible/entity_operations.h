/// Shared operations on the characters, locations, items, world entries and knowledge entries of a
/// project database. Each takes an open connection and throws AppError ("Database error: {}") on failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/records/story_records.h"

namespace pagora::bible {

/// Every character, ordered by name in byte order.
std::vector<db::Character> select_all_characters(SQLite::Database& db);
/// Every location, ordered by name.
std::vector<db::Location> select_all_locations(SQLite::Database& db);
/// Every item, ordered by name.
std::vector<db::Item> select_all_items(SQLite::Database& db);
/// Every world entry, ordered by category, then name.
std::vector<db::WorldEntry> select_all_world_entries(SQLite::Database& db);

/// The first character whose name equals `name` (ASCII case folded) or one of whose aliases begins with it.
std::optional<db::Character> select_character_by_name(SQLite::Database& db, std::string_view name);
/// As select_character_by_name, on locations.
std::optional<db::Location> select_location_by_name(SQLite::Database& db, std::string_view name);
/// The first item whose name equals `name` (ASCII case folded); items have no aliases.
std::optional<db::Item> select_item_by_name(SQLite::Database& db, std::string_view name);
/// The first world entry whose name equals `name` (ASCII case folded).
std::optional<db::WorldEntry> select_world_entry_by_name(SQLite::Database& db, std::string_view name);

/// Inserts a character with a new id; the record is built from the arguments and the column defaults.
db::Character insert_character_row(SQLite::Database& db, const std::string& name, const std::string& role);
db::Location insert_location_row(SQLite::Database& db, const std::string& name);
db::Item insert_item_row(SQLite::Database& db, const std::string& name);
db::WorldEntry insert_world_entry_row(SQLite::Database& db, const std::string& name, const std::string& category);

/// Rewrites every editable column of the row with `character.id`; the image path is left alone.
void update_character_row(SQLite::Database& db, const db::Character& character);
/// Rewrites every editable column; a missing parent id stores NULL. The image path is left alone.
void update_location_row(SQLite::Database& db, const db::Location& location);
/// Rewrites every editable column; missing scene ids store NULL. The image path is left alone.
void update_item_row(SQLite::Database& db, const db::Item& item);
/// Rewrites name, category, content and the image path.
void update_world_entry_row(SQLite::Database& db, const db::WorldEntry& entry);

/// The name of a character. Unlike the other operations this fails with the database layer's own
/// db::Error ("Query returned no rows" when no row has the id).
std::string get_character_name(SQLite::Database& db, const std::string& id);

/// One entity's knowledge entries, by timeline order, then event order (999 for a missing one).
std::vector<db::KnowledgeEntry> select_knowledge_for_entity(SQLite::Database& db, const std::string& entity_type,
                                                        const std::string& entity_id);
/// Inserts a knowledge entry; the event name and timeline come from a look-up of the event and are all
/// none when that look-up fails.
db::KnowledgeEntry insert_knowledge_entry_row(SQLite::Database& db, const std::string& entity_type,
                                          const std::string& entity_id, const std::string& event_id,
                                          const std::string& content);

}  // namespace pagora::bible
