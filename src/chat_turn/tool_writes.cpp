// An executed write of a response's tool calls: its result stored, what it changed noted, an outline
// preview sent.
#include "base/best_effort.h"
#include "base/logging.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/tool_call_steps.h"
#include "database/connection.h"
#include "tools/project_changes.h"
#include "tools/tool_tables.h"
#include "tools/write_tool_executor.h"

using pagora::base::AnyFailure;
using pagora::base::best_effort_or;
using pagora::db::open_project_database;
using pagora::providers::ProviderToolCall;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

/// The chapter of the turn's scene, else the first chapter of its scope.
std::optional<std::string> current_chapter_id(const ChatTurnArgs& args, const RetrievalScope& scope,
                                              SQLite::Database& connection) {
    if (args.scene_id) {
        // A scene that is not found, or a query that fails, gives no chapter at all. The scope's
        // first chapter is used only when the turn has no scene.
        return best_effort_or<AnyFailure>(
            "find the scene's chapter", std::optional<std::string>(), [&]() -> std::optional<std::string> {
                SQLite::Statement query(connection, "SELECT chapter_id FROM scenes WHERE id = ?1");
                query.bind(1, *args.scene_id);
                if (query.executeStep()) return query.getColumn(0).getString();
                return std::nullopt;
            });
    }
    if (!scope.chapter_ids.empty()) return scope.chapter_ids.front();
    return std::nullopt;
}

}  // namespace

// A missing project or a standard exception becomes a failed result that passes through the same
// steps as a success. The call is therefore traced, stored and answered in each case, and the
// model learns from the message what went wrong.
void run_write(const TurnSetup& setup, const RetrievalScope& scope, Tracer& tracer, AgentLoopState& loop,
               const ProviderToolCall& call) {
    tools::ToolResult result;
    if (setup.args.project_id.empty()) {
        result = failure(call, "No project context available");
    } else {
        try {
            SQLite::Database connection = open_project_database(setup.args.project_id);
            // The chapter is looked up on the connection that the write then uses, so both work on
            // the same project database.
            tools::ToolContext context{setup.args.book_id, current_chapter_id(setup.args, scope, connection),
                                       setup.working_dir};
            result = tools::execute_write_tool(connection, call, context);
        } catch (const std::exception& error) {
            result = failure(call, std::string("Could not open database: ") + error.what());
        }
    }
    // Whatever the write did, no earlier read may answer for the project now.
    loop.read_cache.clear();
    // The parts are derived from the tool's name and merged with those of earlier writes in the
    // loop. A failed write adds none.
    if (result.success) loop.changed_parts |= tools::parts_changed_by(call.name);
    record_trace_step(tracer, "tool_auto_executed",
                      {{"tool", call.name}, {"success", result.success}, {"message", result.message}});
    json::Json stored;
    try {
        stored = tools::serialize_tool_result(result);
    } catch (...) {
        // A result that cannot be serialised is stored as null, so the list still gains one entry
        // for this write.
        stored = nullptr;
    }
    if (result.entity_type == "outline_preview") {
        // Without a line break, find gives npos and substr takes the whole message.
        std::string first_line = result.message.substr(0, result.message.find('\n'));
        log()->info("Outline preview generated: {}", first_line);
        if (result.data) {
            log()->info("Emitting outline_preview event to frontend");
            // The preview data travels in this event and is then erased from the stored copy, so
            // the stored tool results do not carry it as well.
            send_chat_event(setup.events, ChatStreamEvent::outline_preview(ChatStreamEvent::sorted(*result.data)));
        }
        loop.outline_preview_emitted = true;
        // The stored value is null when serialising failed, and erasing a key from a null JSON
        // value throws.
        if (stored.is_object()) stored.erase("data");
    }
    loop.tool_results.push_back(std::move(stored));
    // The model is answered with the message alone; the structured result stays in tool_results.
    loop.iteration_results.emplace_back(call.id, result.message);
}

}  // namespace pagora::chat_turn
