/// The relationship and phase commands, with the phase changes they make.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

namespace pagora::bible {

/// Replaces a phase's type, label and event bounds (absent bounds are cleared), then applies the
/// first-phase rule to its relationship.
void update_relationship_phase(SQLite::Database& db, const std::string& id, const std::string& type,
                               const std::string& label, const std::optional<std::string>& start_event_id,
                               const std::optional<std::string>& end_event_id);
void delete_relationship_phase(SQLite::Database& db, const std::string& id);
/// Numbers the listed phases 0, 1, 2, …; the relationship of the first one follows its new first phase.
void reorder_relationship_phases(SQLite::Database& db, const std::vector<std::string>& phase_ids);
/// Exchanges characters A and B; type, label, direction flag and phases stay.
void swap_relationship_direction(SQLite::Database& db, const std::string& id);

}  // namespace pagora::bible
