/*
 * Registers the commands for relationships between characters and for their phases, and carries
 * out the phase changes that touch more than one row. A relationship shows the type and label of
 * its lowest phase, so editing, deleting or reordering phases ends by syncing the relationship
 * inside the same transaction. Each handler opens the project's database for its one call and
 * passes it to a function here or to a shared operation. Adding a phase follows the same rule, but
 * in the shared operations.
 */
#include "bible/relationship_commands.h"

#include "bible/bible_commands.h"

#include "bible/relationship_operations.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/story_rows.h"
#include "ipc/command.h"

using pagora::db::open_existing_project_database;

namespace pagora::bible {

namespace {

using Text = const std::string&;
using OptionalText = std::optional<std::string>;

/// The relationship a phase belongs to; nothing when the phase does not exist.
std::optional<std::string> relationship_of_phase(SQLite::Database& db, const std::string& phase_id) {
    return db::query_optional(db, "SELECT relationship_id FROM relationship_phases WHERE id = ?1",
                              [](const db::Row& row) { return row.text(0); }, phase_id);
}

}  // namespace

// The phase write and the sync are committed together, so a sync that throws cannot leave a
// changed phase beside an outdated relationship. The sync runs whichever phase was edited: after a
// change to a later phase it writes the first phase's type and label again, with the direction
// that type implies.
void update_relationship_phase(SQLite::Database& db, const std::string& id, const std::string& type,
                               const std::string& label, const std::optional<std::string>& start_event_id,
                               const std::optional<std::string>& end_event_id) {
    db::Transaction transaction(db);
    static const std::string update = db::relationship_phase_columns()
                                          .update("relationship_phases", {"type", "label", "start_event_id", "end_event_id"})
                                          .sql;
    // The id is bound first, then the values in the order of the column list above.
    db::execute(db, update, id, type, label, start_event_id, end_event_id);
    // The sync reads the phases back from the database, so it has to follow the update. An unknown
    // phase id gives no relationship, and the commit then has nothing to save.
    if (auto relationship_id = relationship_of_phase(db, id)) sync_relationship_with_first_phase(db, *relationship_id);
    transaction.commit();
}

void delete_relationship_phase(SQLite::Database& db, const std::string& id) {
    db::Transaction transaction(db);
    // Looked up before the delete, because the phase row is what names the relationship.
    auto relationship_id = relationship_of_phase(db, id);
    db::execute(db, "DELETE FROM relationship_phases WHERE id = ?1", id);
    // If the first phase was deleted, the next lowest takes its place: with phase 0 "friend" and
    // phase 1 "mentor", deleting phase 0 turns the relationship into a one-way "mentor". The
    // remaining phase keeps its number 1. If no phase is left, the relationship keeps its last
    // type and label.
    if (relationship_id) sync_relationship_with_first_phase(db, *relationship_id);
    transaction.commit();
}

void reorder_relationship_phases(SQLite::Database& db, const std::vector<std::string>& phase_ids) {
    // An empty list has no first id to find the relationship by, and calling front() on it would
    // be undefined.
    if (phase_ids.empty()) return;
    db::Transaction transaction(db);
    static const std::string reorder =
        db::relationship_phase_columns().update("relationship_phases", {"sort_order"}).sql;
    // For the ids c, a, b the phases are numbered c 0, a 1 and b 2. A phase left out of the list
    // keeps its old number, which may then equal a new one, so callers should list all phases of
    // the relationship.
    db::reorder_by_list(db, reorder, phase_ids);
    // Only the relationship of the first listed phase is synced, so the ids are expected to belong
    // to one relationship.
    if (auto relationship_id = relationship_of_phase(db, phase_ids.front())) {
        sync_relationship_with_first_phase(db, *relationship_id);
    }
    transaction.commit();
}

void swap_relationship_direction(SQLite::Database& db, const std::string& id) {
    // SQL reads both old values before it assigns either, so the exchange needs no temporary
    // value. One statement is atomic by itself and needs no transaction. The time is written in
    // UTC with milliseconds.
    db::execute(db,
                "UPDATE relationships SET character_a_id = character_b_id, character_b_id = character_a_id, "
                "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                id);
}

// The handlers only open the database and pass their arguments on; the rules are kept in the
// functions they call. Optional parameters stay optional on the way, so that the called function
// decides what an absent value means.
void register_relationship_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("get_all_relationships", RunMode::within_call, {"projectId"}, [](Text project_id) {
        SQLite::Database db = open_existing_project_database(project_id);
        return select_all_relationships(db);
    }));
    registry.add(ipc::command("get_relationships_for_character", RunMode::within_call, {"projectId", "characterId"},
                              [](Text project_id, Text character_id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return select_relationships_for_character(db, character_id);
                              }));
    registry.add(ipc::command(
        "add_relationship", RunMode::within_call,
        {"projectId", "characterAId", "characterBId", "relType", "label", "bidirectional"},
        [](Text project_id, Text character_a_id, Text character_b_id, Text type, Text label,
           std::optional<bool> bidirectional) {
            SQLite::Database db = open_existing_project_database(project_id);
            return insert_relationship_row(db, character_a_id, character_b_id, type, label, bidirectional);
        }));
    registry.add(ipc::command("update_relationship", RunMode::within_call,
                              {"projectId", "id", "relType", "label", "bidirectional"},
                              [](Text project_id, Text id, Text type, Text label, std::optional<bool> bidirectional) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // This writes the relationship row and no phase. The next phase
                                  // change syncs the row again, and the first phase's type, label
                                  // and direction then replace what was set here.
                                  update_relationship_row(db, id, type, label, bidirectional);
                              }));
    registry.add(ipc::command("swap_relationship_direction", RunMode::within_call, {"projectId", "id"},
                              [](Text project_id, Text id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  swap_relationship_direction(db, id);
                              }));
    registry.add(ipc::command("delete_relationship", RunMode::within_call, {"projectId", "id"},
                              [](Text project_id, Text id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  delete_relationship_row(db, id);
                              }));
    registry.add(ipc::command("get_relationship_phases", RunMode::within_call, {"projectId", "relationshipId"},
                              [](Text project_id, Text relationship_id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return select_relationship_phases(db, relationship_id);
                              }));
    registry.add(ipc::command("get_all_relationship_phases", RunMode::within_call, {"projectId"},
                              [](Text project_id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return select_all_relationship_phases(db);
                              }));
    registry.add(ipc::command(
        "add_relationship_phase", RunMode::within_call,
        {"projectId", "relationshipId", "relType", "label", "startEventId", "endEventId"},
        [](Text project_id, Text relationship_id, Text type, Text label, OptionalText start_event_id,
           OptionalText end_event_id) {
            SQLite::Database db = open_existing_project_database(project_id);
            return insert_relationship_phase_row(db, relationship_id, type, label, start_event_id, end_event_id);
        }));
    registry.add(ipc::command(
        "update_relationship_phase", RunMode::within_call,
        {"projectId", "id", "relType", "label", "startEventId", "endEventId"},
        [](Text project_id, Text id, Text type, Text label, OptionalText start_event_id, OptionalText end_event_id) {
            SQLite::Database db = open_existing_project_database(project_id);
            // An absent event id clears that bound instead of keeping the stored one, so a caller
            // must send both bounds on each update.
            update_relationship_phase(db, id, type, label, start_event_id, end_event_id);
        }));
    registry.add(ipc::command("delete_relationship_phase", RunMode::within_call, {"projectId", "id"},
                              [](Text project_id, Text id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  delete_relationship_phase(db, id);
                              }));
    registry.add(ipc::command("reorder_relationship_phases", RunMode::within_call, {"projectId", "phaseIds"},
                              [](Text project_id, const std::vector<std::string>& phase_ids) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  reorder_relationship_phases(db, phase_ids);
                              }));
}

}  // namespace pagora::bible
