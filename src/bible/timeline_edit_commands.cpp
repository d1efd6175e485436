// The timeline commands that update, delete, reorder, branch and link timelines and events.
#include "bible/bible_commands.h"
#include "bible/timeline_operations.h"
#include "database/access.h"
#include "database/connection.h"
#include "ipc/command.h"

using pagora::db::open_existing_project_database;

namespace pagora::bible {

// Registers commands that each open the project's database for one call. Short updates are written
// as SQL right here, while changes with rules of their own go to the timeline operations. The
// parameter names are listed in the same order as the lambda's parameters, so keep the two in step
// when changing either.
void register_timeline_edit_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    using Ids = const std::vector<std::string>&;
    registry.add(ipc::command("update_timeline", RunMode::within_call, {"projectId", "id", "name"},
                              [](Text project_id, Text id, Text name) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // The values follow the numbers of the placeholders, not their
                                  // place in the text: id is ?1 although the name is set first.
                                  // The timestamp is UTC with fractional seconds, taken from
                                  // SQLite's own clock.
                                  db::execute(db,
                                              "UPDATE timelines SET name = ?2, "
                                              "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                                              id, name);
                              }));
    registry.add(ipc::command("update_event", RunMode::within_call,
                              {"projectId", "id", "name", "description", "eventDate"},
                              [](Text project_id, Text id, Text name, Text description,
                                 std::optional<std::string> event_date) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // Name, description and date are written together, so a caller
                                  // that changes one must send the current values of the other
                                  // two.
                                  update_event_row(db, id, name, description, event_date);
                              }));
    registry.add(ipc::command("delete_timeline", RunMode::within_call, {"projectId", "id"},
                              [](Text project_id, Text id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // Fails with "Cannot delete the last timeline" when no more than
                                  // one is left.
                                  delete_timeline_row(db, id);
                              }));
    registry.add(ipc::command("delete_event", RunMode::within_call, {"projectId", "id"}, [](Text project_id, Text id) {
        SQLite::Database db = open_existing_project_database(project_id);
        // Can remove more than the event: a branch that loses its last event is deleted with it,
        // so the caller's list of timelines may be out of date afterwards.
        delete_event_row(db, id);
    }));
    registry.add(ipc::command("reorder_events", RunMode::within_call, {"projectId", "eventIds"},
                              [](Text project_id, Ids event_ids) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // The statement takes the id as ?1 and the new position as ?2.
                                  // It matches by id alone and does not check that the events
                                  // share a timeline.
                                  db::reorder_by_list(db, "UPDATE events SET sort_order = ?2 WHERE id = ?1", event_ids);
                              }));
    registry.add(ipc::command("reorder_timelines", RunMode::within_call, {"projectId", "timelineIds"},
                              [](Text project_id, Ids timeline_ids) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  db::reorder_by_list(db, "UPDATE timelines SET sort_order = ?2 WHERE id = ?1",
                                                      timeline_ids);
                              }));
    registry.add(ipc::command("create_branch", RunMode::within_call, {"projectId", "fromEventId", "name"},
                              [](Text project_id, Text from_event_id, Text name) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // Answers the new timeline only; the first event created with it
                                  // has to be loaded separately.
                                  return create_branch(db, from_event_id, name);
                              }));
    registry.add(ipc::command("link_events", RunMode::within_call, {"projectId", "eventIdA", "eventIdB"},
                              [](Text project_id, Text event_id_a, Text event_id_b) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // The answered pair is in sorted order, which may be the reverse
                                  // of the arguments.
                                  return link_events(db, event_id_a, event_id_b);
                              }));
    registry.add(ipc::command("unlink_events", RunMode::within_call, {"projectId", "eventIdA", "eventIdB"},
                              [](Text project_id, Text event_id_a, Text event_id_b) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // The ids may come in either order, since the pair is sorted
                                  // before the delete.
                                  unlink_events(db, event_id_a, event_id_b);
                              }));
}

}  // namespace pagora::bible
