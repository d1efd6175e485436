/*
 * Runs the tool calls of one response in order, sending each by its tool's row to a read, an
 * immediate write or a proposal for the author. The routes share the loop state: reads and
 * immediate writes leave their message under the call's id, and reads also leave a log entry. A
 * successful read with a key is kept in a cache that later reads consult and an immediate write
 * empties, so a read repeated after such a write runs again.
 */
#include <algorithm>

#include "base/logging.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/tool_call_steps.h"
#include "database/connection.h"
#include "json/record_fwd.h"
#include "tools/read_tools.h"
#include "tools/tool_activity.h"
#include "tools/tool_tables.h"
#include "tools/write_tool_executor.h"

using pagora::db::open_project_database;
using pagora::providers::ProviderToolCall;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

/// How the call runs: by its row's step; a name without a row is put to the author like any write.
tools::ChatStep step_of(const tools::ToolRow* tool) { return tool ? tool->use.step : tools::ChatStep::propose; }

// A tool without a key function, or arguments for which it gives no key, yields nothing; such a
// call is neither looked up in the cache nor stored there.
std::optional<std::string> cache_key(const tools::ToolRow& tool, const ProviderToolCall& call) {
    return tool.use.read_key ? tool.use.read_key(call.arguments) : std::nullopt;
}

// The status is "cached", "ok" or "error" as run_read passes it.
json::Json log_entry(const ProviderToolCall& call, const char* status, std::uint64_t iteration) {
    json::Json entry = json::Json::object();
    entry["tool"] = call.name;
    entry["args"] = ChatStreamEvent::sorted(call.arguments);
    entry["status"] = status;
    entry["iteration"] = iteration;
    return entry;
}

// Looks in the cache first, then runs the tool and records the outcome. A missing project, or a
// standard exception from opening the database or reading, becomes a failed result instead of
// leaving the function, so the call still gets an answer and the remaining calls can run.
void run_read(const TurnSetup& setup, Tracer& tracer, AgentLoopState& loop, const tools::ToolRow& tool,
              const ProviderToolCall& call) {
    std::optional<std::string> key = cache_key(tool, call);
    if (key) {
        if (auto cached = loop.read_cache.find(*key); cached != loop.read_cache.end()) {
            log()->info("Dedup: skipping redundant {} for {}", call.name, *key);
            record_trace_step(tracer, "agent_read_dedup",
                              {{"iteration", loop.iterations}, {"tool", call.name}, {"key", *key}});
            // Nothing runs on a cache hit, so the page gets "done" without a "running" before it.
            send_chat_event(setup.events, ChatStreamEvent::tool_activity(
                                             call.name, tools::describe_tool_activity(call.name, call.arguments), "done"));
            loop.tool_call_log.push_back(log_entry(call, "cached", loop.iterations));
            // The stored message is repeated under the new call's id, because the provider matches
            // results to calls by id.
            loop.iteration_results.emplace_back(call.id, cached->second);
            return;
        }
    }
    // Built once so that the running event and the closing event carry the same label.
    std::string label = tools::describe_tool_activity(call.name, call.arguments);
    send_chat_event(setup.events, ChatStreamEvent::tool_activity(call.name, label, "running"));
    tools::ToolResult result;
    // The search takes the turn's setup and gets no connection from here, so it comes before the
    // project check that guards the reads.
    if (tool.use.step == tools::ChatStep::search) {
        result = search_manuscript_tool(setup, tracer, call.arguments);
    } else if (setup.args.project_id.empty()) {
        result = failure(call, "No project context available");
    } else {
        try {
            SQLite::Database connection = open_project_database(setup.args.project_id);
            result = tools::execute_read_tool(connection, setup.working_dir.value_or(std::filesystem::path()), call,
                                              setup.args.book_id);
        } catch (const std::exception& error) {
            result = failure(call, std::string("Database error: ") + error.what());
        }
    }
    send_chat_event(setup.events, ChatStreamEvent::tool_activity(call.name, label, result.success ? "done" : "error"));
    record_trace_step(tracer, "agent_read_tool",
                      {{"iteration", loop.iterations},
                       {"tool", call.name},
                       {"success", result.success},
                       {"result_len", result.message.size()}});
    loop.tool_call_log.push_back(log_entry(call, result.success ? "ok" : "error", loop.iterations));
    // Only a successful read with a string "name" argument is noted, and each name once: reading
    // the same name twice leaves one entry.
    if (tool.use.notes_entity && result.success) {
        if (std::optional<std::string> name = text_member(call.arguments, "name")) {
            if (std::find(loop.tool_entities.begin(), loop.tool_entities.end(), *name) == loop.tool_entities.end()) {
                loop.tool_entities.push_back(*name);
            }
        }
    }
    // Failures are not cached, so the same read can be tried again later in the loop.
    if (result.success && key) loop.read_cache[*key] = result.message;
    loop.iteration_results.emplace_back(call.id, result.message);
}

}  // namespace

void run_tool_call_step(const TurnSetup& setup, const RetrievalScope& scope, Tracer& tracer, AgentLoopState& loop,
                        const std::vector<ProviderToolCall>& calls) {
    for (const ProviderToolCall& call : calls) {
        // After Stop nothing more of the response runs; the loop ends at its next top.
        if (setup.cancelled()) return;
        // The row is null for an unknown name. step_of sends that case to the proposal, so the
        // read branch can dereference the row.
        const tools::ToolRow* tool = tools::find_tool_row(call.name);
        switch (step_of(tool)) {
        case tools::ChatStep::read:
        case tools::ChatStep::search: run_read(setup, tracer, loop, *tool, call); break;
        // For a read, a write and the same read again in one response, the second read goes to the
        // database, since the write emptied the cache.
        case tools::ChatStep::apply: run_write(setup, scope, tracer, loop, call); break;
        case tools::ChatStep::propose: queue_proposal(setup, loop, call); break;
        }
    }
}

}  // namespace pagora::chat_turn
