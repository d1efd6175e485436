/// Shared operations on relationships and their phases, and the first-phase rule that keeps them in step.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/records/story_records.h"
#include "database/sql_utils.h"

namespace pagora::bible {

/// One relationship between a given pair, as the assistant's tools need it.
using RelationshipMatch = db::RelationshipSummary;

/// Whether a relationship type reads one way (A is the parent of B); all other types are mutual.
bool is_directional_type(std::string_view type);

std::vector<db::Relationship> select_all_relationships(SQLite::Database& db);
std::vector<db::Relationship> select_relationships_for_character(SQLite::Database& db, const std::string& character_id);

/// The relationship between two characters, in either direction. Without `current_type`, several
/// relationships are ambiguous; failures are plain message texts for the calling tool (thrown as
/// std::runtime_error), not AppErrors.
std::optional<RelationshipMatch> select_relationships_between(SQLite::Database& db, const std::string& character_a_id,
                                                              const std::string& character_b_id,
                                                              const std::optional<std::string>& current_type);

/// A new relationship and its first phase; refuses a second relationship of the same type between
/// the same pair, in either order.
db::Relationship insert_relationship_row(SQLite::Database& db, const std::string& character_a_id,
                                     const std::string& character_b_id, const std::string& type,
                                     const std::string& label, std::optional<bool> bidirectional);
/// Sets type, label and direction (absent: mutual); touches no phase.
void update_relationship_row(SQLite::Database& db, const std::string& id, const std::string& type,
                             const std::string& label, std::optional<bool> bidirectional);
void delete_relationship_row(SQLite::Database& db, const std::string& id);

std::vector<db::RelationshipPhase> select_relationship_phases(SQLite::Database& db, const std::string& relationship_id);
std::vector<db::RelationshipPhase> select_all_relationship_phases(SQLite::Database& db);
/// A new phase after the relationship's last one; the relationship then follows its first phase.
db::RelationshipPhase insert_relationship_phase_row(SQLite::Database& db, const std::string& relationship_id,
                                                const std::string& type, const std::string& label,
                                                const std::optional<std::string>& start_event_id,
                                                const std::optional<std::string>& end_event_id);
/// Copies the type and label of the relationship's lowest phase onto it, with the direction that
/// type implies; without a phase nothing changes.
void sync_relationship_with_first_phase(SQLite::Database& db, const std::string& relationship_id);

}  // namespace pagora::bible
