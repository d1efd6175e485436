/*
 * Reads and writes relationships and their phases, and keeps a relationship in step with its first
 * phase. A new relationship is stored together with a first phase, and each phase added later is
 * numbered after the highest one. After a phase is added, the sync reads the lowest phase back and
 * writes its type, label and implied direction onto the relationship. Reads join in the character
 * and event names, while the insert functions look those names up after their commit.
 */
#include "bible/relationship_operations.h"
#include "base/best_effort.h"

#include <array>
#include <stdexcept>

#include <fmt/format.h>

#include "database/access.h"
#include "database/project_layout.h"
#include "database/sql_utils.h"
#include "database/story_rows.h"

using pagora::base::best_effort;
using pagora::db::Relationship;
using pagora::db::RelationshipPhase;
using pagora::db::new_uuid;

namespace pagora::bible {

namespace {

// The text ends in a space so that callers can append their WHERE or ORDER BY, and those clauses
// rely on the aliases r, ca and cb. The left joins keep a relationship in the result even if a
// character row is missing; its name is then null.
std::string relationship_select() {
    return "SELECT " + db::relationship_columns().list() +
           " FROM relationships r LEFT JOIN characters ca ON ca.id = r.character_a_id "
           "LEFT JOIN characters cb ON cb.id = r.character_b_id ";
}

// Callers append their clauses to this too, using the alias p. The left joins matter here because
// a phase may have no start or end event, and an inner join would drop it.
std::string phase_select() {
    return "SELECT " + db::relationship_phase_columns().list() +
           " FROM relationship_phases p LEFT JOIN events se ON se.id = p.start_event_id "
           "LEFT JOIN events ee ON ee.id = p.end_event_id ";
}

/// A name looked up by id; a missing row or any failure gives nothing.
std::optional<std::string> name_or_nothing(SQLite::Database& db, std::string_view sql, const std::string& id) {
    // The insert functions call this after their commit. A failed lookup must not make a saved row
    // look like a failed insert, so the name is simply left out.
    try {
        return db::first(db, sql, [](const db::Row& row) { return row.text(0); }, id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> event_name(SQLite::Database& db, const std::optional<std::string>& event_id) {
    if (!event_id) return std::nullopt;
    return name_or_nothing(db, "SELECT name FROM events WHERE id = ?1", *event_id);
}

}  // namespace

// The match is exact and case-sensitive, so any text outside the list, "Mentor" included, counts
// as mutual. The sync stores the opposite of this result as the bidirectional flag.
bool is_directional_type(std::string_view type) {
    static constexpr std::array<std::string_view, 8> directional{"parent", "child",  "grandparent", "mentor",
                                                                 "employer", "suspect", "victim",     "witness"};
    for (std::string_view entry : directional) {
        if (entry == type) return true;
    }
    return false;
}

std::vector<Relationship> select_all_relationships(SQLite::Database& db) {
    // SQLite sorts nulls first, so relationships whose first character has no row or name come at
    // the top.
    return db::query_list(db, relationship_select() + "ORDER BY ca.name, cb.name", db::row_to_relationship);
}

std::vector<Relationship> select_relationships_for_character(SQLite::Database& db, const std::string& character_id) {
    // The one bound id is compared with both sides, so the character is found as A and as B.
    return db::query_list(db,
                          relationship_select() +
                              "WHERE r.character_a_id = ?1 OR r.character_b_id = ?1 ORDER BY ca.name, cb.name",
                          db::row_to_relationship, character_id);
}

std::optional<RelationshipMatch> select_relationships_between(SQLite::Database& db, const std::string& character_a_id,
                                                              const std::string& character_b_id,
                                                              const std::optional<std::string>& current_type) {
    std::vector<RelationshipMatch> matches;
    try {
        // The pair is matched in both orders, and the oldest relationship comes first.
        db::Statement statement(db,
                                "SELECT id, type, label, bidirectional FROM relationships WHERE "
                                "(character_a_id = ?1 AND character_b_id = ?2) OR "
                                "(character_a_id = ?2 AND character_b_id = ?1) ORDER BY created_at");
        statement.bind_all(character_a_id, character_b_id);
        // Unreadable rows are skipped; a failing step ends the reading with what was gathered.
        while (true) {
            try {
                // If the third step fails, for example, the two rows already read are still used.
                if (!statement.step()) break;
            } catch (const std::exception&) {
                break;
            }
            best_effort("read one matching relationship row", [&] {
                matches.push_back(db::read_text_triple_row(statement.row()));
            });
        }
    } catch (const std::exception& error) {
        // Failures to prepare or bind the query end up here; a failing step has already been
        // caught inside the loop.
        throw std::runtime_error(fmt::format("Database error: {}", db::error_text(error)));
    }
    if (matches.empty()) return std::nullopt;
    if (!current_type) {
        // A single match needs no type to be told apart. With two, such as "friend" and "rival",
        // the error lists both so that the caller can ask again with one of them.
        if (matches.size() == 1) return matches.front();
        std::string types;
        for (const RelationshipMatch& match : matches) {
            if (!types.empty()) types += ", ";
            types += match.type;
        }
        throw std::runtime_error(fmt::format(
            "Multiple relationships exist between these characters ({}). Specify current_type to identify which one.",
            types));
    }
    for (const RelationshipMatch& match : matches) {
        if (match.type == *current_type) return match;
    }
    // Relationships exist but none has the wanted type; the caller gets the same empty result as
    // for a pair without any.
    return std::nullopt;
}

Relationship insert_relationship_row(SQLite::Database& db, const std::string& character_a_id,
                                     const std::string& character_b_id, const std::string& type,
                                     const std::string& label, std::optional<bool> bidirectional) {
    // With a "friend" relationship from A to B stored, another "friend" from B to A is refused,
    // but a "rival" between the two is allowed. The check comes before the transaction, so a
    // refusal has written nothing.
    auto existing = db::query_optional(
        db,
        "SELECT id FROM relationships WHERE type = ?3 AND ( (character_a_id = ?1 AND character_b_id = ?2) OR "
        "(character_a_id = ?2 AND character_b_id = ?1) ) LIMIT 1",
        [](const db::Row& row) { return row.text(0); }, character_a_id, character_b_id, type);
    if (existing) {
        throw AppError::invalid(
            fmt::format("A {} relationship already exists between these characters (id: {})", type, *existing));
    }
    Relationship relationship;
    relationship.id = new_uuid();
    relationship.character_a_id = character_a_id;
    relationship.character_b_id = character_b_id;
    relationship.type = type;
    relationship.label = label;
    relationship.bidirectional = bidirectional.value_or(true);

    // Both inserts share this transaction, so a relationship is not stored without its first
    // phase. The relationship goes in first because the phase refers to its id.
    db::Transaction transaction(db);
    static const auto insert = db::relationship_columns().insert(
        "relationships", {"id", "character_a_id", "character_b_id", "type", "label", "bidirectional"});
    db::database_errors([&] { db::run_write(db, insert, relationship); });
    // The first phase holds the relationship's own type and label.
    RelationshipPhase first;
    first.id = new_uuid();
    first.relationship_id = relationship.id;
    first.type = type;
    first.label = label;
    static const auto insert_phase = db::relationship_phase_columns().insert(
        "relationship_phases", {"id", "relationship_id", "type", "label", "sort_order"});
    db::database_errors([&] { db::run_write(db, insert_phase, first); });
    transaction.commit();

    // The names are not among the inserted columns; they only complete the returned record.
    relationship.character_a_name = name_or_nothing(db, "SELECT name FROM characters WHERE id = ?1", character_a_id);
    relationship.character_b_name = name_or_nothing(db, "SELECT name FROM characters WHERE id = ?1", character_b_id);
    return relationship;
}

void update_relationship_row(SQLite::Database& db, const std::string& id, const std::string& type,
                             const std::string& label, std::optional<bool> bidirectional) {
    static const std::string update =
        db::relationship_columns().update("relationships", {"type", "label", "bidirectional"}).sql;
    // The id is bound first, then the values in the order of the column list. An absent flag is
    // stored as mutual and does not keep the old value.
    db::execute(db, update, id, type, label, bidirectional.value_or(true));
}

void delete_relationship_row(SQLite::Database& db, const std::string& id) {
    // Only the relationship row is named here; what happens to its phases is left to the schema.
    db::execute(db, "DELETE FROM relationships WHERE id = ?1", id);
}

std::vector<RelationshipPhase> select_relationship_phases(SQLite::Database& db, const std::string& relationship_id) {
    // Lowest number first, so the first element is the phase that the relationship follows.
    return db::query_list(db, phase_select() + "WHERE p.relationship_id = ?1 ORDER BY p.sort_order",
                          db::row_to_relationship_phase, relationship_id);
}

std::vector<RelationshipPhase> select_all_relationship_phases(SQLite::Database& db) {
    // Phases of one relationship stand next to each other, so a caller can group them in a single
    // pass.
    return db::query_list(db, phase_select() + "ORDER BY p.relationship_id, p.sort_order",
                          db::row_to_relationship_phase);
}

RelationshipPhase insert_relationship_phase_row(SQLite::Database& db, const std::string& relationship_id,
                                                const std::string& type, const std::string& label,
                                                const std::optional<std::string>& start_event_id,
                                                const std::optional<std::string>& end_event_id) {
    RelationshipPhase phase;
    phase.id = new_uuid();
    phase.relationship_id = relationship_id;
    phase.type = type;
    phase.label = label;
    phase.start_event_id = start_event_id;
    phase.end_event_id = end_event_id;
    db::Transaction transaction(db);
    try {
        // Without phases the query gives -1 and the new phase gets 0. With phases 0, 1 and 4 it
        // gets 5, so gaps left by deletions are not filled. A failed read is treated like a
        // relationship without phases.
        phase.sort_order = db::single(db, "SELECT COALESCE(MAX(sort_order), -1) FROM relationship_phases "
                                          "WHERE relationship_id = ?1",
                                      [](const db::Row& row) { return row.int32(0); }, relationship_id) + 1;
    } catch (const std::exception&) {
        phase.sort_order = 0;
    }

    static const auto insert = db::relationship_phase_columns().insert(
        "relationship_phases",
        {"id", "relationship_id", "type", "label", "start_event_id", "end_event_id", "sort_order"});
    db::database_errors([&] { db::run_write(db, insert, phase); });
    // Must follow the insert, so that a phase which is the relationship's only one is found and
    // copied. It is part of the transaction, so an error in its update also undoes the new phase.
    sync_relationship_with_first_phase(db, relationship_id);
    transaction.commit();

    phase.start_event_name = event_name(db, start_event_id);
    phase.end_event_name = event_name(db, end_event_id);
    return phase;
}

void sync_relationship_with_first_phase(SQLite::Database& db, const std::string& relationship_id) {
    std::optional<std::pair<std::string, std::string>> first;
    try {
        // Callers run this after their own phase change and inside its transaction, so the query
        // already sees the new state.
        first = db::first(db,
                          "SELECT type, label FROM relationship_phases WHERE relationship_id = ?1 "
                          "ORDER BY sort_order ASC LIMIT 1",
                          [](const db::Row& row) { return std::make_pair(row.text(0), row.text(1)); },
                          relationship_id);
    } catch (const std::exception&) {
        // A failed read leaves the relationship as it was, and the caller goes on to commit its
        // phase change.
        return;
    }
    if (!first) return;
    // The direction follows from the type alone: "mentor" gives false and "friend" gives true,
    // whatever flag was stored before. Errors from this update are not caught, so they reach the
    // caller before it commits.
    update_relationship_row(db, relationship_id, first->first, first->second, !is_directional_type(first->first));
}

}  // namespace pagora::bible
