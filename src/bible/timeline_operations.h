/// Shared operations on timelines and their events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/records/story_records.h"

namespace pagora::bible {

/// The palette new timelines take their colours from, in turn by sort order.
inline constexpr std::string_view timeline_palette[] = {"#60a5fa", "#f472b6", "#34d399",
                                                        "#fbbf24", "#a78bfa", "#fb923c"};

std::vector<db::Timeline> select_all_timelines(SQLite::Database& db);
/// Every event, grouped by timeline id (as text), in order within each timeline.
std::vector<db::TimelineEvent> select_all_events(SQLite::Database& db);
/// The first event with this name, ignoring ASCII case.
std::optional<db::TimelineEvent> select_event_by_name(SQLite::Database& db, const std::string& name);
/// A new event after the timeline's last one.
db::TimelineEvent insert_event_row(SQLite::Database& db, const std::string& timeline_id, const std::string& name);
/// A new event at `position`; the events from there on move back by one.
db::TimelineEvent insert_event_row_at(SQLite::Database& db, const std::string& timeline_id, const std::string& name,
                                  std::int32_t position);
/// Replaces name, description and date (absent clears it).
void update_event_row(SQLite::Database& db, const std::string& id, const std::string& name,
                      const std::string& description, const std::optional<std::string>& event_date);

/// A new timeline at the end with the next palette colour; `branch_from_event_id` makes it a branch.
db::Timeline insert_timeline_row(SQLite::Database& db, const std::string& name,
                             const std::optional<std::string>& branch_from_event_id);
/// Deletes an event; a branch timeline left without events goes with it.
void delete_event_row(SQLite::Database& db, const std::string& id);
/// Deletes a timeline unless it is the only one ("Cannot delete the last timeline").
void delete_timeline_row(SQLite::Database& db, const std::string& id);
/// A branch timeline from an event, seeded with the event "New Event".
db::Timeline create_branch(SQLite::Database& db, const std::string& from_event_id, const std::string& name);
/// Stores the link once, the byte-wise smaller id first.
db::EventLink link_events(SQLite::Database& db, const std::string& event_id_a, const std::string& event_id_b);
void unlink_events(SQLite::Database& db, const std::string& event_id_a, const std::string& event_id_b);

}  // namespace pagora::bible
