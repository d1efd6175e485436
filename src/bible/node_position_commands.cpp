/*
 * Registers the commands that load and save where characters stand in the relationship graph, and
 * whether they are pinned there. A single save and a batch save run the same upsert, so both keep
 * one row per character. The batch wraps its rows in one transaction, while the single save relies
 * on its one statement.
 */
#include "bible/bible_commands.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/story_rows.h"
#include "ipc/command.h"

using pagora::db::NodePosition;
using pagora::db::open_existing_project_database;

namespace pagora::bible {

namespace {

// The conflict clause needs a unique key on character_id. Its numbered parameters are used twice,
// so four bound values serve both the insert and the update. Saving x 10, y 20 and then x 30, y 40
// for one character leaves a single row with 30 and 40.
constexpr std::string_view upsert_position =
    "INSERT INTO relationship_node_positions (character_id, x, y, pinned) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(character_id) DO UPDATE SET x = ?2, y = ?3, pinned = ?4";

}  // namespace

void register_node_position_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("get_node_positions", RunMode::within_call, {"projectId"}, [](Text project_id) {
        SQLite::Database db = open_existing_project_database(project_id);
        // No order is asked for, so callers must match positions by character id.
        return db::query_list(db, "SELECT " + db::node_position_columns().list() + " FROM relationship_node_positions",
                              db::row_to_node_position);
    }));
    registry.add(ipc::command("save_node_position", RunMode::within_call,
                              {"projectId", "characterId", "x", "y", "pinned"},
                              [](Text project_id, Text character_id, double x, double y, bool pinned) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  db::execute(db, upsert_position, character_id, x, y, pinned);
                              }));
    registry.add(ipc::command("save_node_positions_batch", RunMode::within_call, {"projectId", "positions"},
                              [](Text project_id, const std::vector<NodePosition>& positions) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  // If a row fails, the commit is not reached and none of the
                                  // batch is kept.
                                  db::Transaction transaction(db);
                                  db::database_errors([&] {
                                      db::Statement statement(db, upsert_position);
                                      for (const NodePosition& position : positions) {
                                          // SQLite refuses new values on a statement that has been
                                          // stepped and not reset, so the reset comes before the
                                          // binding. If a character is listed twice, the later
                                          // position wins.
                                          statement.reset();
                                          statement.bind_all(position.character_id, position.x, position.y,
                                                             position.pinned);
                                          statement.execute();
                                      }
                                  });
                                  transaction.commit();
                              }));
}

}  // namespace pagora::bible
