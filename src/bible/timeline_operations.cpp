/*
 * Holds the database work behind the timeline commands: listing, creating, moving and deleting
 * timelines and events, and linking events in pairs. New rows get their id and position here and
 * are returned as built, without being read back. Positions are kept per timeline for events and
 * across the project for timelines. Operations that read before they write, or write several rows,
 * mostly run in a transaction that must be committed before returning.
 */
#include "bible/timeline_operations.h"

#include "database/access.h"
#include "database/project_layout.h"
#include "database/story_rows.h"

using pagora::db::EventLink;
using pagora::db::Timeline;
using pagora::db::TimelineEvent;
using pagora::db::new_uuid;

namespace pagora::bible {

namespace {

// The trailing space matters, because callers append their WHERE or ORDER BY directly.
std::string event_select() { return "SELECT " + db::timeline_event_columns().list() + " FROM events "; }

TimelineEvent new_event(const std::string& timeline_id, const std::string& name, std::int32_t sort_order) {
    TimelineEvent event;
    event.id = new_uuid();
    event.timeline_id = timeline_id;
    event.name = name;
    event.sort_order = sort_order;
    return event;
}

void insert_event(SQLite::Database& db, const TimelineEvent& event) {
    // Only these four columns are named, so the others take the table's defaults. The statement is
    // built once and reused by later calls.
    static const auto insert = db::timeline_event_columns().insert("events", {"id", "timeline_id", "name", "sort_order"});
    db::database_errors([&] { db::run_write(db, insert, event); });
}

// Gives a pair of ids one fixed order, so a link is stored the same way whichever event is named
// first: ("b", "a") and ("a", "b") both become ("a", "b").
std::pair<std::string, std::string> ordered_pair(const std::string& a, const std::string& b) {
    return b < a ? std::make_pair(b, a) : std::make_pair(a, b);
}

}  // namespace

std::vector<Timeline> select_all_timelines(SQLite::Database& db) {
    return db::query_list(db,
                          "SELECT " + db::timeline_columns().list() + " FROM timelines ORDER BY sort_order",
                          db::row_to_timeline);
}

// Rows are grouped by timeline id, not by the timelines' own order; within a group they follow the
// story order.
std::vector<TimelineEvent> select_all_events(SQLite::Database& db) {
    return db::query_list(db, event_select() + "ORDER BY timeline_id, sort_order",
                          db::row_to_timeline_event);
}

// NOCASE folds ASCII letters only, so "É" and "é" stay different. If several events share the
// name, which one is returned is not fixed.
std::optional<TimelineEvent> select_event_by_name(SQLite::Database& db, const std::string& name) {
    return db::query_optional(db, event_select() + "WHERE name = ?1 COLLATE NOCASE LIMIT 1",
                              db::row_to_timeline_event, name);
}

TimelineEvent insert_event_row(SQLite::Database& db, const std::string& timeline_id, const std::string& name) {
    // The position is read inside the writing transaction, so parallel writers never share one.
    db::Transaction transaction(db);
    // An empty timeline yields -1 as its maximum, so its first event gets position 0.
    std::int32_t position =
        db::next_position(db, "SELECT COALESCE(MAX(sort_order), -1) FROM events WHERE timeline_id = ?1", timeline_id);
    TimelineEvent event = new_event(timeline_id, name, position);
    insert_event(db, event);
    transaction.commit();
    return event;
}

TimelineEvent insert_event_row_at(SQLite::Database& db, const std::string& timeline_id, const std::string& name,
                                  std::int32_t position) {
    TimelineEvent event = new_event(timeline_id, name, position);
    db::Transaction transaction(db);
    // Room is made before the insert, or the new event would be shifted along with the rest.
    // Inserting at 1 into positions 0, 1, 2 moves the old ones to 0, 2, 3.
    db::execute(db, "UPDATE events SET sort_order = sort_order + 1 WHERE timeline_id = ?1 AND sort_order >= ?2",
                timeline_id, position);
    insert_event(db, event);
    transaction.commit();
    return event;
}

void update_event_row(SQLite::Database& db, const std::string& id, const std::string& name,
                      const std::string& description, const std::optional<std::string>& event_date) {
    static const std::string update =
        db::timeline_event_columns().update("events", {"name", "description", "event_date"}).sql;
    db::execute(db, update, id, name, description, event_date);
}

Timeline insert_timeline_row(SQLite::Database& db, const std::string& name,
                             const std::optional<std::string>& branch_from_event_id) {
    Timeline timeline;
    timeline.id = new_uuid();
    timeline.name = name;
    db::Transaction transaction(db);
    // The position must be known before the colour, which is derived from it.
    timeline.sort_order = db::next_position(db, "SELECT COALESCE(MAX(sort_order), -1) FROM timelines");
    timeline.branch_from_event_id = branch_from_event_id;
    auto palette_size = static_cast<std::int32_t>(std::size(timeline_palette));
    // The colours repeat once the palette is used up. Adding the size before the second remainder
    // keeps the index valid for a negative position: with five colours, 7 gives entry 2 and -1
    // gives entry 4.
    timeline.color = std::string(timeline_palette[((timeline.sort_order % palette_size) + palette_size) % palette_size]);
    // The colour has no column of its own; it is stored in the JSON of `extra`.
    db::execute(db,
                "INSERT INTO timelines (id, name, sort_order, branch_from_event_id, extra) "
                "VALUES (?1, ?2, ?3, ?4, json_object('color', ?5))",
                timeline.id, name, timeline.sort_order, branch_from_event_id, timeline.color);
    transaction.commit();
    return timeline;
}

void delete_event_row(SQLite::Database& db, const std::string& id) {
    db::Transaction transaction(db);
    // Read before the delete, since the event's row is the only place here that tells which
    // timeline it belonged to.
    std::string timeline_id = db::query_one(db, "SELECT timeline_id FROM events WHERE id = ?1",
                                            [](const db::Row& row) { return row.text(0); }, id);
    db::execute(db, "DELETE FROM events WHERE id = ?1", id);
    // A branch disappears with its last event, while a timeline that branches from nothing stays,
    // even when empty.
    if (db::query_int64(db, "SELECT COUNT(*) FROM events WHERE timeline_id = ?1", timeline_id) == 0) {
        bool is_branch = db::query_int64(db, "SELECT branch_from_event_id IS NOT NULL FROM timelines WHERE id = ?1",
                                         timeline_id) != 0;
        if (is_branch) db::execute(db, "DELETE FROM timelines WHERE id = ?1", timeline_id);
    }
    transaction.commit();
}

void delete_timeline_row(SQLite::Database& db, const std::string& id) {
    // Refuses before anything is deleted, so a project that has timelines keeps at least one.
    if (db::query_int64(db, "SELECT COUNT(*) FROM timelines") <= 1) {
        throw AppError::invalid("Cannot delete the last timeline");
    }
    db::execute(db, "DELETE FROM timelines WHERE id = ?1", id);
}

// insert_timeline_row and insert_event_row open transactions of their own inside this one, so the
// code depends on db::Transaction being able to nest. The new branch starts with one event, so it
// is not empty when first shown.
Timeline create_branch(SQLite::Database& db, const std::string& from_event_id, const std::string& name) {
    db::Transaction transaction(db);
    Timeline timeline = insert_timeline_row(db, name, from_event_id);
    insert_event_row(db, timeline.id, "New Event");
    transaction.commit();
    return timeline;
}

EventLink link_events(SQLite::Database& db, const std::string& event_id_a, const std::string& event_id_b) {
    auto [first, second] = ordered_pair(event_id_a, event_id_b);
    // OR IGNORE skips a pair that would break a uniqueness rule of the table, so linking the same
    // events again is no error and answers the same pair.
    db::execute(db, "INSERT OR IGNORE INTO event_links (event_id_a, event_id_b) VALUES (?1, ?2)", first, second);
    return EventLink{first, second};
}

void unlink_events(SQLite::Database& db, const std::string& event_id_a, const std::string& event_id_b) {
    // Has to sort exactly as link_events does, or the delete would miss the stored row.
    auto [first, second] = ordered_pair(event_id_a, event_id_b);
    db::execute(db, "DELETE FROM event_links WHERE event_id_a = ?1 AND event_id_b = ?2", first, second);
}

}  // namespace pagora::bible
