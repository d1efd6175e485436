/*
 * Keeps the ordered lists of entities shown on a timeline and reads the knowledge tied to its
 * events. Rows of timeline_entity_order are addressed by timeline, entity type and entity id
 * together, and each pair of timeline and type has its own run of sort_order values. Adding
 * appends to that run, reordering rewrites it from zero, and removing leaves the other positions
 * alone.
 */
#include "bible/bible_commands.h"
#include "bible/entity_operations.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/story_rows.h"
#include "ipc/command.h"

using pagora::db::TimelineEntity;
using pagora::db::open_existing_project_database;

namespace pagora::bible {

void register_timeline_entity_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command(
        "get_timeline_entities", RunMode::within_call, {"projectId", "timelineId", "entityType"},
        [](Text project_id, Text timeline_id, Text entity_type) {
            SQLite::Database db = open_existing_project_database(project_id);
            return db::query_list(db,
                                  "SELECT " + db::timeline_entity_columns().list() + " FROM timeline_entity_order "
                                  "WHERE timeline_id = ?1 AND entity_type = ?2 ORDER BY sort_order",
                                  db::row_to_timeline_entity, timeline_id, entity_type);
        }));
    registry.add(ipc::command(
        "add_timeline_entity", RunMode::within_call, {"projectId", "timelineId", "entityType", "entityId"},
        [](Text project_id, Text timeline_id, Text entity_type, Text entity_id) {
            SQLite::Database db = open_existing_project_database(project_id);
            // The zero is a placeholder; both paths below replace it before the entity is
            // returned.
            TimelineEntity entity{timeline_id, entity_type, entity_id, 0};
            // The lookup, the choice of position and the insert belong to one transaction, so the
            // position is still the next one when the row is written.
            db::Transaction transaction(db);
            // A row already there keeps its place and is answered as stored.
            auto stored = db::query_optional(
                db,
                "SELECT sort_order FROM timeline_entity_order WHERE timeline_id = ?1 AND entity_type = ?2 AND "
                "entity_id = ?3",
                [](const db::Row& row) { return row.int32(0); }, timeline_id, entity_type, entity_id);
            // Nothing has been written on this path, so it returns without a commit. Adding the
            // same entity twice therefore neither moves it nor fails.
            if (stored) {
                entity.sort_order = *stored;
                return entity;
            }
            // The -1 stands in for the maximum of an empty list, so the first entity lands at 0;
            // after positions 0, 1 and 4 the next is 5.
            entity.sort_order = db::next_position(
                db,
                "SELECT COALESCE(MAX(sort_order), -1) FROM timeline_entity_order "
                "WHERE timeline_id = ?1 AND entity_type = ?2",
                timeline_id, entity_type);
            // A plain insert, so that a kind the table's check refuses is reported, not skipped.
            db::execute(db,
                        "INSERT INTO timeline_entity_order (timeline_id, entity_type, entity_id, sort_order) "
                        "VALUES (?1, ?2, ?3, ?4)",
                        timeline_id, entity_type, entity_id, entity.sort_order);
            transaction.commit();
            return entity;
        }));
    registry.add(ipc::command(
        "remove_timeline_entity", RunMode::within_call, {"projectId", "timelineId", "entityType", "entityId"},
        [](Text project_id, Text timeline_id, Text entity_type, Text entity_id) {
            SQLite::Database db = open_existing_project_database(project_id);
            // The gap left in sort_order does no harm: reads only sort by it, and the next add
            // starts from the maximum.
            db::execute(db,
                        "DELETE FROM timeline_entity_order WHERE timeline_id = ?1 AND entity_type = ?2 AND "
                        "entity_id = ?3",
                        timeline_id, entity_type, entity_id);
        }));
    registry.add(ipc::command(
        "reorder_timeline_entities", RunMode::within_call, {"projectId", "timelineId", "entityType", "entityIds"},
        [](Text project_id, Text timeline_id, Text entity_type, const std::vector<std::string>& entity_ids) {
            SQLite::Database db = open_existing_project_database(project_id);
            // One transaction for the whole list, so a failure halfway does not leave a mix of old
            // and new positions committed.
            db::Transaction transaction(db);
            for (std::size_t index = 0; index < entity_ids.size(); ++index) {
                // The position is the index in the list: for "b", "a" the row of b gets 0 and that
                // of a gets 1. An id without a row updates nothing, and a row missing from the
                // list keeps its old position.
                db::execute(db,
                            "UPDATE timeline_entity_order SET sort_order = ?4 WHERE timeline_id = ?1 AND "
                            "entity_type = ?2 AND entity_id = ?3",
                            timeline_id, entity_type, entity_ids[index], static_cast<std::int32_t>(index));
            }
            transaction.commit();
        }));
    registry.add(ipc::command(
        "get_knowledge_for_timeline", RunMode::within_call, {"projectId", "timelineId"},
        [](Text project_id, Text timeline_id) {
            SQLite::Database db = open_existing_project_database(project_id);
            // The inner joins leave out entries without an existing event. Entries follow the
            // order of their events; among entries of the same event the order is not fixed.
            return db::query_list(db,
                                  "SELECT " + db::knowledge_entry_columns().list() +
                                      " FROM knowledge_entries k JOIN events e ON e.id = k.event_id "
                                  "JOIN timelines t ON t.id = e.timeline_id WHERE e.timeline_id = ?1 "
                                  "ORDER BY e.sort_order",
                                  db::row_to_knowledge_entry, timeline_id);
        }));
}

}  // namespace pagora::bible
