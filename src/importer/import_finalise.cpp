/*
 * Writes the accepted import entries to the project's database in one transaction. Characters,
 * locations and items go in first, and each fills a table from lower-cased name to new id; events
 * follow and are read back into a similar table. Relationships and chapter links then resolve
 * their names through these tables, so the order of the steps matters. Required inserts go through
 * write_record, whose exception abandons the transaction, while optional updates go through
 * try_update and may fail without stopping the import.
 */
#include "importer/import_finalise.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <unordered_map>

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "database/story_rows.h"
#include "importer/json_id_list.h"
#include "json/record.h"
#include "text/utf8_text.h"

using pagora::base::best_effort;
using pagora::base::best_effort_or;
using pagora::db::init_or_migrate_database;
using pagora::db::new_uuid;
using pagora::db::project_dir;
using pagora::db::project_layout;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::importer {

namespace {

namespace fs = std::filesystem;

using NameTable = std::unordered_map<std::string, std::string>;

// One accepted relationship type and whether it holds equally in both directions, which is stored
// with the relationship.
struct RelationshipType {
    std::string_view name;
    bool bidirectional;
};

// Names must be lower case to be found. "custom" must stay, since write_relationship uses its
// entry without a null check. The size must match the entries: a spare slot would have an empty
// name and match an empty type.
constexpr std::array<RelationshipType, 17> relationship_types{{
    {"sibling", true},  {"romantic", true},  {"spouse", true},     {"mentor", false},   {"rival", true},
    {"ally", true},     {"friend", true},    {"parent", false},    {"child", false},    {"grandparent", false},
    {"suspect", false}, {"victim", false},   {"witness", false},   {"accomplice", false}, {"employer", false},
    {"enemy", true},    {"custom", false},
}};

// Compares exactly, so callers lower-case first. The pointer refers to the constant table and
// stays valid; null means an unknown type.
const RelationshipType* relationship_type(std::string_view lower) {
    for (const RelationshipType& type : relationship_types) {
        if (type.name == lower) return &type;
    }
    return nullptr;
}

void write_row(SQLite::Database& connection, const char* failure, const char* sql, const auto&... params) {
    try {
        db::Statement statement(connection, sql);
        statement.bind_all(params...);
        statement.execute();
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format(fmt::runtime(failure), db::error_text(error)));
    }
}

// `failure` is a format string with one placeholder for the database's message. The exception is
// passed on as an AppError, which leaves write_finalised_entities before its commit.
template <class T>
void write_record(SQLite::Database& connection, const char* failure, const db::RowWrite<T>& insert, const T& record) {
    try {
        db::run_write(connection, insert, record);
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format(fmt::runtime(failure), db::error_text(error)));
    }
}

/// Runs an update whose failure the finalising ignores.
void try_update(SQLite::Database& connection, const char* sql, const auto&... params) {
    best_effort("apply an optional import update", [&] {
        db::Statement statement(connection, sql);
        statement.bind_all(params...);
        statement.execute();
    });
}

// Lower-cases the name as the tables' keys were, so "ANNA" finds "Anna". Spaces are not trimmed,
// so a name with a stray blank is not found.
std::optional<std::string> lookup(const NameTable& table, const std::string& name) {
    auto found = table.find(to_lower_unicode(name));
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// The timeline with the lowest sort order, or none when there is no timeline or the query fails;
// the caller then writes no events.
std::optional<std::string> main_timeline(SQLite::Database& connection) {
    return best_effort_or("find the main timeline", std::optional<std::string>(), [&]() -> std::optional<std::string> {
        db::Statement statement(connection, "SELECT id FROM timelines ORDER BY sort_order LIMIT 1");
        if (statement.step()) return statement.row().text(0);
        return std::nullopt;
    });
}

// Reads every event in the database, not just the imported ones, so triggers can also name events
// that were already there. When names are equal apart from case, the row read last wins.
NameTable event_table(SQLite::Database& connection) {
    NameTable table;
    best_effort("read the events by name", [&] {
        db::Statement statement(connection, "SELECT id, name FROM events");
        while (statement.step()) {
            // Guards each row separately, so one unreadable row does not end the loop and lose
            // those after it.
            best_effort<db::Error>("read one event name", [&] {
                db::Row row = statement.row();
                std::string id = row.text(0);
                table[to_lower_unicode(row.text(1))] = std::move(id);
            });
        }
    });
    return table;
}

// Stores the relationship and its history as phases. With changes triggered by events A and B
// there are three phases: from the beginning to A, from A to B, and from B onwards with no end.
void write_relationship(SQLite::Database& connection, const std::string& character_a, const std::string& character_b,
                        const FinaliseRelationship& relationship, const NameTable& events) {
    std::string lower_type = to_lower_unicode(relationship.relationship_type);
    const RelationshipType* type = relationship_type(lower_type);
    std::string label = relationship.label;
    // An unknown type is stored as "custom" and its wording kept in the label: type "business
    // partner" with label "old friends" gives "old friends (business partner)", and with no label
    // just "business partner".
    if (!type) {
        type = relationship_type("custom");
        label = relationship.label.empty()
                    ? relationship.relationship_type
                    : fmt::format("{} ({})", relationship.label, relationship.relationship_type);
    }
    db::Relationship record;
    record.id = new_uuid();
    record.character_a_id = character_a;
    record.character_b_id = character_b;
    record.type = type->name;
    record.label = label;
    record.bidirectional = type->bidirectional;
    static const auto insert = db::relationship_columns().insert(
        "relationships", {"id", "character_a_id", "character_b_id", "type", "label", "bidirectional"});
    // Written before the phases, which refer to its id.
    write_record(connection, "Failed to insert relationship: {}", insert, record);
    const std::string& id = record.id;
    const auto& changes = relationship.changes;
    // Gives no event for an index past the last change, which leaves the final phase open, and
    // also for a trigger that names no known event.
    auto trigger_event = [&](std::size_t index) -> std::optional<std::string> {
        if (index >= changes.size()) return std::nullopt;
        return lookup(events, changes[index].trigger);
    };
    static const auto insert_phase = db::relationship_phase_columns().insert(
        "relationship_phases", {"id", "relationship_id", "type", "label", "start_event_id", "end_event_id", "sort_order"});
    db::RelationshipPhase first;
    first.id = new_uuid();
    first.relationship_id = id;
    first.type = type->name;
    first.label = label;
    // With no changes this phase has neither start nor end and is the only one.
    first.end_event_id = trigger_event(0);
    write_record(connection, "Failed to insert relationship phase: {}", insert_phase, first);
    for (std::size_t index = 0; index < changes.size(); ++index) {
        const RelationshipType* phase_type = relationship_type(to_lower_unicode(changes[index].new_type));
        db::RelationshipPhase phase;
        phase.id = new_uuid();
        phase.relationship_id = id;
        phase.type = phase_type ? std::string(phase_type->name) : std::string("custom");
        phase.label = changes[index].new_label;
        // The change that starts this phase also ended the one before, so neighbouring phases
        // share an event. For index 0 of two changes the phase runs from trigger 0 to trigger 1
        // and has sort order 1.
        phase.start_event_id = trigger_event(index);
        phase.end_event_id = trigger_event(index + 1);
        phase.sort_order = static_cast<std::int32_t>(index + 1);
        write_record(connection, "Failed to insert relationship phase: {}", insert_phase, phase);
    }
}

// Gives all the live scenes of one chapter the same characters, items, location and point of view,
// since the analysis names them per chapter. The name tables must be complete before this is
// called.
void link_scenes(SQLite::Database& connection, const FinaliseChapterEntities& entry,
                 const std::vector<FinaliseCharacter>& characters, const NameTable& character_table,
                 const NameTable& location_table, const NameTable& item_table) {
    // Chapter indexes count from 0 and sort orders from 1, so index 0 looks for sort order 1. This
    // test keeps the addition within a signed 64-bit value.
    if (entry.chapter_index >= static_cast<std::uint64_t>(INT64_MAX)) return;
    std::string chapter_id;
    try {
        db::Statement statement(connection, "SELECT id FROM chapters WHERE sort_order = ?1 ORDER BY rowid LIMIT 1");
        statement.bind_all(static_cast<std::int64_t>(entry.chapter_index + 1));
        if (!statement.step()) return;
        chapter_id = statement.row().text(0);
    } catch (const std::exception&) {
        // A chapter that is missing or cannot be looked up is passed over, whereas a failure to
        // read its scenes below stops the whole import.
        return;
    }
    std::vector<std::string> character_ids, item_ids;
    for (const std::string& name : entry.character_names) {
        // Names that were not imported are left out without an error. An alias yields its
        // character's id.
        if (auto id = lookup(character_table, name)) character_ids.push_back(*id);
    }
    for (const std::string& name : entry.item_names) {
        if (auto id = lookup(item_table, name)) item_ids.push_back(*id);
    }
    std::optional<std::string> location;
    for (const std::string& name : entry.location_names) {
        // The first name that resolves wins. A miss sets `location` back to none, so it is empty
        // after the loop if no name was found.
        if ((location = lookup(location_table, name))) break;
    }
    std::vector<std::string> scenes;
    // Held as an optional so that preparing and reading can fail with different messages.
    std::optional<db::Statement> query;
    try {
        query.emplace(connection, "SELECT id FROM scenes WHERE chapter_id = ?1 AND deleted_at IS NULL ORDER BY sort_order");
    } catch (const std::exception& error) {
        throw AppError::invalid("Failed to query scenes: " + db::error_text(error));
    }
    // The ids are collected before any update, so no scene is changed while this query is still
    // stepping through the table.
    try {
        query->bind_all(chapter_id);
        while (query->step()) scenes.push_back(query->row().text(0));
    } catch (const std::exception& error) {
        throw AppError::invalid("Failed to read scenes: " + db::error_text(error));
    }
    std::string character_text = json_or_empty_array(to_json_id_list(character_ids));
    std::string item_text = json_or_empty_array(to_json_id_list(item_ids));
    // The point of view: the first protagonist (by the stored role), when among the chapter's characters.
    std::optional<std::string> point_of_view;
    if (!character_ids.empty() && !characters.empty()) {
        auto protagonist = std::find_if(characters.begin(), characters.end(), [](const FinaliseCharacter& character) {
            return normalised_role(character.role) == "protagonist";
        });
        if (protagonist != characters.end()) {
            point_of_view = lookup(character_table, protagonist->name);
            // Only the first protagonist in the list is considered: if absent from this chapter,
            // the scenes get no point of view here, even when a second protagonist is present.
            if (point_of_view && std::find(character_ids.begin(), character_ids.end(), *point_of_view) == character_ids.end()) {
                point_of_view.reset();
            }
        }
    }
    for (const std::string& scene : scenes) {
        // Replaces both lists even when no name resolved. The updates are separate, so one that
        // fails does not hold back the others.
        try_update(connection, "UPDATE scenes SET character_ids = ?2, item_ids = ?3 WHERE id = ?1", scene,
                   character_text, item_text);
        if (location) try_update(connection, "UPDATE scenes SET location_id = ?2 WHERE id = ?1", scene, *location);
        if (point_of_view) {
            // Fills an empty point of view but leaves one already chosen.
            try_update(connection,
                       "UPDATE scenes SET pov_character_id = ?2 WHERE id = ?1 AND (pov_character_id IS NULL OR "
                       "pov_character_id = '')",
                       scene, *point_of_view);
        }
    }
}

}  // namespace

// Also used when looking for the protagonist, so that test agrees with the stored role. "
// Antagonist " becomes "antagonist"; "hero" and an empty role become "supporting".
std::string normalised_role(const std::string& role) {
    static constexpr std::string_view roles[] = {"protagonist", "antagonist", "foil", "supporting", "minor", "mentioned"};
    std::string lower = to_lower_unicode(trim_unicode_white_space(role));
    return std::find(std::begin(roles), std::end(roles), lower) != std::end(roles) ? lower : "supporting";
}

FinaliseResult write_finalised_entities(const std::string& project_id, const std::vector<FinaliseCharacter>& characters,
                                        const std::vector<FinaliseLocation>& locations,
                                        const std::vector<FinaliseItem>& items,
                                        const std::vector<FinaliseEvent>& events,
                                        const std::vector<FinaliseRelationship>& relationships,
                                        const std::optional<std::vector<FinaliseChapterEntities>>& chapter_entities) {
    // Refused before any path is built: an id that is no canonical UUID (project_dir), and one without
    // a working directory, so no database is made for a project that is not there.
    fs::path working_directory = project_dir(project_id);
    std::error_code error;
    // The error code overload does not throw, so a path that cannot be examined is refused like a
    // missing one.
    if (!fs::is_directory(working_directory, error)) {
        throw AppError::invalid("No working directory for project " + project_id);
    }
    FinaliseResult result;
    {
        // The inner block closes the connection before the log line and the return. The
        // transaction is declared after the connection and is therefore destroyed before it.
        SQLite::Database connection = init_or_migrate_database(project_layout(working_directory).database);
        std::optional<std::string> timeline = main_timeline(connection);
        db::Transaction transaction(connection);
        NameTable character_table, location_table, item_table;
        for (const FinaliseCharacter& character : characters) {
            std::string id = new_uuid();
            // Copies just the database part of the character; the id, aliases and role are then
            // replaced by their stored forms.
            db::Character record = character;
            record.id = id;
            record.aliases = json_or_empty_array(to_json_id_list(character.alias_names));
            record.role = normalised_role(character.role);
            write_record(connection, "Failed to insert character: {}", db::character_imported_insert(), record);
            // Names and aliases share one table, and a later entry takes over an equal key. If one
            // character has the alias "Captain" and a later one is named "Captain", that name then
            // leads to the second.
            character_table[to_lower_unicode(character.name)] = id;
            for (const std::string& alias : character.alias_names) character_table[to_lower_unicode(alias)] = id;
            ++result.characters_added;
        }
        for (const FinaliseLocation& location : locations) {
            std::string id = new_uuid();
            db::Location record;
            record.id = id;
            record.name = location.name;
            record.location_type = location.location_type;
            record.description = location.description;
            static const auto insert_location =
                db::location_columns().insert("locations", {"id", "name", "location_type", "description"});
            write_record(connection, "Failed to insert location: {}", insert_location, record);
            // Locations with the same name are all inserted, but the name leads to the last of
            // them. Items behave alike.
            location_table[to_lower_unicode(location.name)] = id;
            ++result.locations_added;
        }
        for (const FinaliseItem& item : items) {
            std::string id = new_uuid();
            db::Item record;
            record.id = id;
            record.name = item.name;
            record.item_type = item.item_type;
            record.description = item.description;
            record.significance = item.significance;
            static const auto insert_item =
                db::item_columns().insert("items", {"id", "name", "item_type", "description", "significance"});
            write_record(connection, "Failed to insert item: {}", insert_item, record);
            item_table[to_lower_unicode(item.name)] = id;
            ++result.items_added;
        }
        if (timeline) {
            // New events replace those on the main timeline, while an empty list leaves the
            // existing ones in place. Other timelines are not touched.
            if (!events.empty()) try_update(connection, "DELETE FROM events WHERE timeline_id = ?1", *timeline);
            for (std::size_t index = 0; index < events.size(); ++index) {
                db::TimelineEvent record;
                record.id = new_uuid();
                record.timeline_id = *timeline;
                record.name = events[index].name;
                record.description = events[index].description;
                // The order of the list becomes the order on the timeline, starting from 0.
                record.sort_order = static_cast<std::int32_t>(index);
                static const auto insert_event = db::timeline_event_columns().insert(
                    "events", {"id", "timeline_id", "name", "description", "sort_order"});
                write_record(connection, "Failed to insert event: {}", insert_event, record);
                ++result.events_added;
            }
        }
        // Must follow the event inserts, or triggers could not find the imported events.
        NameTable event_ids = event_table(connection);
        for (const FinaliseRelationship& relationship : relationships) {
            std::optional<std::string> a = lookup(character_table, relationship.character_a);
            std::optional<std::string> b = lookup(character_table, relationship.character_b);
            // A relationship needs both characters; if either name is unknown it is skipped and
            // not counted, and the import goes on.
            if (!a || !b) continue;
            write_relationship(connection, *a, *b, relationship, event_ids);
            ++result.relationships_added;
        }
        if (chapter_entities) {
            for (const FinaliseChapterEntities& entry : *chapter_entities) {
                link_scenes(connection, entry, characters, character_table, location_table, item_table);
            }
        }
        // Nothing above is kept unless this line is reached.
        transaction.commit();
    }
    // Logged after the commit, so the counts describe rows that were really stored.
    logging::target("app_lib::commands_import")
        ->info(fmt::format("Finalised import for {}: {} chars, {} locs, {} items, {} events, {} rels", project_id,
                           result.characters_added, result.locations_added, result.items_added,
                           result.events_added, result.relationships_added));
    return result;
}

}  // namespace pagora::importer
