/*
 * Registers the commands that load the timeline page and add timelines or events, then has the
 * edit commands registered too. Each handler opens the project's database by id for that one call,
 * lets the timeline operations do the work and returns the resulting rows as the reply.
 */
#include "bible/bible_commands.h"
#include "bible/timeline_operations.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/story_rows.h"
#include "ipc/command.h"
#include "json/record.h"

using pagora::db::EventLink;
using pagora::db::Timeline;
using pagora::db::TimelineEvent;
using pagora::db::open_existing_project_database;

namespace pagora::bible {

namespace {

/// Everything the timeline page shows, in one reply.
struct TimelineData {
    std::vector<Timeline> timelines;
    std::vector<TimelineEvent> events;
    std::vector<EventLink> event_links;
};

// The pointer parameter is never read; its type alone selects this overload. The record is built
// on the first call and shared afterwards, and its field names are the keys of the reply.
const json::Record<TimelineData>& json_record(const TimelineData*) {
    using json::field;
    static const json::Record<TimelineData> record{"TimelineData", {
        field("timelines", &TimelineData::timelines),
        field("events", &TimelineData::events),
        field("event_links", &TimelineData::event_links),
    }};
    return record;
}

}  // namespace

void register_timeline_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("get_timeline_data", RunMode::within_call, {"projectId"}, [](Text project_id) {
        SQLite::Database db = open_existing_project_database(project_id);
        TimelineData data;
        data.timelines = select_all_timelines(db);
        data.events = select_all_events(db);
        // The query has no ORDER BY, so the order of the links carries no meaning.
        data.event_links =
            db::query_list(db, "SELECT " + db::event_link_columns().list() + " FROM event_links", db::row_to_event_link);
        return data;
    }));
    registry.add(ipc::command("add_timeline", RunMode::within_call, {"projectId", "name"},
                              [](Text project_id, Text name) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // Passing no source event makes this an ordinary timeline rather
                                  // than a branch, so delete_event_row keeps it even after its
                                  // last event is gone.
                                  return insert_timeline_row(db, name, std::nullopt);
                              }));
    registry.add(ipc::command("add_event", RunMode::within_call, {"projectId", "timelineId", "name"},
                              [](Text project_id, Text timeline_id, Text name) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // Appends after the timeline's highest position; insert_event_at
                                  // below is the one that makes room in the middle.
                                  return insert_event_row(db, timeline_id, name);
                              }));
    registry.add(ipc::command("insert_event_at", RunMode::within_call, {"projectId", "timelineId", "name", "position"},
                              [](Text project_id, Text timeline_id, Text name, std::int32_t position) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return insert_event_row_at(db, timeline_id, name, position);
                              }));
    // One call to this function covers the edit commands as well, so a caller need not register
    // them separately.
    register_timeline_edit_commands(registry);
}

}  // namespace pagora::bible
