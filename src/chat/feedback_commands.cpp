/*
 * Registers the commands that store, read and upload ratings of chat messages. A rating is first
 * written to the project database and only then uploaded, so a failed upload loses nothing: the
 * row keeps sent = 0 and retry_unsent_feedback picks it up later. Both upload paths build the body
 * with feedback_upload_body and set the flag through mark_feedback_sent after the service accepted
 * it. Each command opens its own connection, and the background upload opens another.
 */
#include "chat/feedback.h"

#include <optional>

#include "database/access.h"
#include "database/chat_rows.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "ipc/background_work.h"
#include "ipc/command.h"
#include "json/nlohmann_json.h"

using pagora::db::MessageFeedback;
using pagora::db::new_uuid;
using pagora::db::open_existing_project_database;

namespace pagora::chat {
namespace {

// Replaces the message's rating by deleting and inserting under a new id, so a message has one
// rating afterwards. The answer is the row built here, not one read back from the database.
MessageFeedback store_rating(SQLite::Database& db, const std::string& message_id, const std::string& rating,
                             const std::optional<std::string>& category, const std::optional<std::string>& route_type,
                             const std::optional<std::string>& model, const std::optional<std::string>& provider,
                             const std::vector<std::string>& tools_used, bool had_selections, bool had_mentions) {
    MessageFeedback row{new_uuid(), message_id, rating, category, route_type, model, provider, std::nullopt,
                        had_selections, had_mentions, false, {}};
    // An empty list is stored as NULL, not as "[]". parse_tools_used turns NULL back into an empty
    // list, so a retry uploads the same tools_used as the first attempt.
    if (!tools_used.empty()) row.tools_used = nlohmann::json(tools_used).dump();
    db::with_error_text("Failed to save feedback: {}", [&] {
        // One transaction: a refused rating keeps the message's earlier one.
        db::Transaction transaction(db);
        db::run(db, "DELETE FROM message_feedback WHERE message_id = ?1", message_id);
        // The sent column is not named here, so its default in the table applies;
        // retry_unsent_feedback finds the row only while that value is 0.
        db::run(db,
                "INSERT INTO message_feedback (id, message_id, rating, category, route_type, model, provider, "
                "tools_used, had_selections, had_mentions) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                row.id, row.message_id, row.rating, row.category, row.route_type, row.model, row.provider,
                row.tools_used, row.had_selections, row.had_mentions);
        transaction.commit();
    });
    return row;
}

// The text in `where` becomes part of the SQL as it stands, so pass fixed clauses only and bind
// values as parameters, as the callers here do with ?1.
std::string feedback_select(std::string_view where) {
    return "SELECT " + db::message_feedback_columns().list() + " FROM message_feedback " + std::string(where);
}

}  // namespace

void register_feedback_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    using Optional = const std::optional<std::string>&;
    registry.add(ipc::command(
        "set_message_feedback", RunMode::task,
        {"projectId", "messageId", "rating", "category", "routeType", "model", "provider", "toolsUsed",
         "hadSelections", "hadMentions"},
        [](Text project_id, Text message_id, Text rating, Optional category, Optional route_type, Optional model,
           Optional provider, const std::vector<std::string>& tools_used, bool had_selections, bool had_mentions) {
            // Declared outside the block because the upload body is built from it after the block
            // has closed the connection.
            MessageFeedback row;
            {
                SQLite::Database db = open_existing_project_database(project_id);
                row = store_rating(db, message_id, rating, category, route_type, model, provider, tools_used,
                                   had_selections, had_mentions);
            }
            // The upload outlives the command; the process waits for it at exit.
            ipc::start_background_work([project_id, id = row.id, body = feedback_upload_body(row, tools_used)] {
                // Works on its own copies of the project id, rating id and body, because the
                // command's reference arguments may be gone by the time this runs.
                if (!post_feedback(body)) return;
                try {
                    SQLite::Database db = open_existing_project_database(project_id);
                    // Marking by rating id matters when the user rates the message again during
                    // the upload: store_rating has then deleted this id, the update matches no
                    // row, and the newer rating is not taken for sent.
                    mark_feedback_sent(db, id);
                } catch (const std::exception&) {
                    // The row stays unsent; the next retry sends it again.
                }
            });
        }));
    registry.add(ipc::command("get_message_feedback", RunMode::within_call, {"projectId", "messageId"},
                              [](Text project_id, Text message_id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return db::with_error_text("Failed to get feedback: {}", [&] {
                                      return db::first(db, feedback_select("WHERE message_id = ?1 LIMIT 1"),
                                                       db::row_to_message_feedback, message_id);
                                  });
                              }));
    registry.add(ipc::command(
        "get_group_feedback", RunMode::within_call, {"projectId", "groupId"}, [](Text project_id, Text group_id) {
            SQLite::Database db = open_existing_project_database(project_id);
            return db::with_error_text("Failed to get group feedback: {}", [&] {
                // The rating's group is known only through its message, hence the join; a rating
                // whose message row is gone is left out. The columns are qualified because both
                // tables have an id, which would be ambiguous on its own.
                return db::collect(db,
                                   "SELECT " + db::message_feedback_columns().list_of("message_feedback") +
                                       " FROM message_feedback JOIN chat_messages ON "
                                       "message_feedback.message_id = chat_messages.id WHERE chat_messages.group_id = ?1",
                                   db::row_to_message_feedback, group_id);
            });
        }));
    registry.add(ipc::command("retry_unsent_feedback", RunMode::task, {"projectId"}, [](Text project_id) {
        SQLite::Database db = open_existing_project_database(project_id);
        // The rows are collected completely before the first upload, so no query stays open while
        // the service is being waited for.
        std::vector<MessageFeedback> unsent = db::with_error_text("Failed to list unsent feedback: {}", [&] {
            return db::collect(db, feedback_select("WHERE sent = 0"), db::row_to_message_feedback);
        });
        std::uint32_t accepted = 0;
        // Rows are posted one after another, each limited to 10 seconds, so 12 unsent rows can
        // take up to two minutes when the service does not answer. A refused row is skipped and
        // the rest are still tried.
        for (const MessageFeedback& row : unsent) {
            if (!post_feedback(feedback_upload_body(row, parse_tools_used(row.tools_used)))) continue;
            try {
                mark_feedback_sent(db, row.id);
            } catch (const std::exception&) {
                // Counted all the same; it is sent again by the next retry.
            }
            ++accepted;
        }
        // Counts what the service accepted, not what was marked: of 5 unsent rows with 3 accepted
        // and one of those marks failing, the answer is 3 while 3 rows remain unsent.
        return accepted;
    }));
    register_debug_report_command(registry);
}

}  // namespace pagora::chat
