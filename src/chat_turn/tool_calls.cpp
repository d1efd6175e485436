#include <algorithm>

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "index/embedding_client.h"
#include "index/retriever.h"
#include "index/vector_store.h"
#include "json/record_fwd.h"
#include "settings/settings_file.h"
#include "text/utf8_text.h"
#include "tools/project_changes.h"
#include "tools/read_tools.h"
#include "tools/tool_activity.h"
#include "tools/tool_tables.h"
#include "tools/write_tool_executor.h"

using pagora::base::AnyFailure;
using pagora::base::best_effort_or;
using pagora::db::ChunkHit;
using pagora::db::open_project_database;
using pagora::db::project_dir;
using pagora::db::project_layout;
using pagora::providers::JsonValue;
using pagora::providers::ProviderToolCall;
using pagora::settings::Settings;
using pagora::settings::load_ai_settings;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

/// The most passages one search returns.
constexpr std::size_t search_limit = 8;

/// How the call runs: by its row's step; a name without a row is put to the author like any write.
tools::ChatStep step_of(const tools::ToolRow* tool) { return tool ? tool->use.step : tools::ChatStep::propose; }

std::optional<std::string> text_member(const JsonValue& arguments, const char* key) {
    if (!arguments.is_object()) return std::nullopt;
    auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> cache_key(const tools::ToolRow& tool, const ProviderToolCall& call) {
    return tool.use.read_key ? tool.use.read_key(call.arguments) : std::nullopt;
}

tools::ToolResult failure(const ProviderToolCall& call, std::string message) {
    tools::ToolResult result;
    result.tool_name = call.name;
    result.success = false;
    result.message = std::move(message);
    return result;
}

json::Json log_entry(const ProviderToolCall& call, const char* status, std::uint64_t iteration) {
    json::Json entry = json::Json::object();
    entry["tool"] = call.name;
    entry["args"] = ChatStreamEvent::sorted(call.arguments);
    entry["status"] = status;
    entry["iteration"] = iteration;
    return entry;
}

/// The chapter of the turn's scene, else the first chapter of its scope.
std::optional<std::string> current_chapter_id(const ChatTurnArgs& args, const RetrievalScope& scope,
                                              SQLite::Database& connection) {
    if (args.scene_id) {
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

void run_read(const TurnSetup& setup, Tracer& tracer, AgentLoopState& loop, const tools::ToolRow& tool,
              const ProviderToolCall& call) {
    std::optional<std::string> key = cache_key(tool, call);
    if (key) {
        if (auto cached = loop.read_cache.find(*key); cached != loop.read_cache.end()) {
            log()->info("Dedup: skipping redundant {} for {}", call.name, *key);
            record_trace_step(tracer, "agent_read_dedup",
                              {{"iteration", loop.iterations}, {"tool", call.name}, {"key", *key}});
            send_chat_event(setup.events, ChatStreamEvent::tool_activity(
                                             call.name, tools::describe_tool_activity(call.name, call.arguments), "done"));
            loop.tool_call_log.push_back(log_entry(call, "cached", loop.iterations));
            loop.iteration_results.emplace_back(call.id, cached->second);
            return;
        }
    }
    std::string label = tools::describe_tool_activity(call.name, call.arguments);
    send_chat_event(setup.events, ChatStreamEvent::tool_activity(call.name, label, "running"));
    tools::ToolResult result;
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
    if (tool.use.notes_entity && result.success) {
        if (std::optional<std::string> name = text_member(call.arguments, "name")) {
            if (std::find(loop.tool_entities.begin(), loop.tool_entities.end(), *name) == loop.tool_entities.end()) {
                loop.tool_entities.push_back(*name);
            }
        }
    }
    if (result.success && key) loop.read_cache[*key] = result.message;
    loop.iteration_results.emplace_back(call.id, result.message);
}

void run_write(const TurnSetup& setup, const RetrievalScope& scope, Tracer& tracer, AgentLoopState& loop,
               const ProviderToolCall& call) {
    tools::ToolResult result;
    if (setup.args.project_id.empty()) {
        result = failure(call, "No project context available");
    } else {
        try {
            SQLite::Database connection = open_project_database(setup.args.project_id);
            tools::ToolContext context{setup.args.book_id, current_chapter_id(setup.args, scope, connection),
                                       setup.working_dir};
            result = tools::execute_write_tool(connection, call, context);
        } catch (const std::exception& error) {
            result = failure(call, std::string("Could not open database: ") + error.what());
        }
    }
    // Whatever the write did, no earlier read may answer for the project now.
    loop.read_cache.clear();
    if (result.success) loop.changed_parts |= tools::parts_changed_by(call.name);
    record_trace_step(tracer, "tool_auto_executed",
                      {{"tool", call.name}, {"success", result.success}, {"message", result.message}});
    json::Json stored;
    try {
        stored = tools::serialize_tool_result(result);
    } catch (...) {
        stored = nullptr;
    }
    if (result.entity_type == "outline_preview") {
        std::string first_line = result.message.substr(0, result.message.find('\n'));
        log()->info("Outline preview generated: {}", first_line);
        if (result.data) {
            log()->info("Emitting outline_preview event to frontend");
            send_chat_event(setup.events, ChatStreamEvent::outline_preview(ChatStreamEvent::sorted(*result.data)));
        }
        loop.outline_preview_emitted = true;
        if (stored.is_object()) stored.erase("data");
    }
    loop.tool_results.push_back(std::move(stored));
    loop.iteration_results.emplace_back(call.id, result.message);
}

void queue_proposal(const TurnSetup& setup, AgentLoopState& loop, const ProviderToolCall& call) {
    loop.iteration_had_write = true;
    std::string label = tools::describe_tool_activity(call.name, call.arguments);
    send_chat_event(setup.events, ChatStreamEvent::tool_activity(call.name, label, "queued"));
    json::Json proposal = json::Json::object();
    proposal["tool_name"] = call.name;
    proposal["arguments"] = ChatStreamEvent::sorted(call.arguments);
    proposal["status"] = "proposed";
    loop.proposals.push_back(std::move(proposal));
    loop.pending_write_calls.push_back(call);
    loop.iteration_results.emplace_back(
        call.id, fmt::format("Queued for user review — {} will be presented for approval.",
                             tools::describe_tool_activity(call.name, call.arguments)));
}

}  // namespace

tools::ToolResult search_manuscript(const JsonValue& arguments, const std::optional<std::filesystem::path>& vectors_dir,
                                    const index::EmbeddingClient& embedder, const std::string& embedding_model,
                                    Tracer* tracer) {
    tools::ToolResult result;
    result.tool_name = "search_manuscript";  // the one tool answered from the vector index
    std::optional<std::string> query = text_member(arguments, "query");
    if (!query || query->empty()) {
        result.message = "Missing required field: query";
        return result;
    }
    if (!vectors_dir) {
        result.message = "No vector index available. Index the project first.";
        return result;
    }
    std::vector<std::vector<float>> vectors;
    try {
        vectors = index::embed_texts(embedder, {*query}, embedding_model);
    } catch (const AppError& error) {
        result.message = "Embedding failed: " + error.message();
        return result;
    }
    if (vectors.empty()) {
        result.message = "Embedding returned empty result";
        return result;
    }
    std::vector<index::RetrievedChunk> passages;
    try {
        index::VectorStore store = index::open_vector_store(*vectors_dir);
        try {
            for (ChunkHit& hit : index::vector_search_chunks(store, vectors.front(), search_limit)) {
                passages.push_back(index::retrieved_from_hit(std::move(hit)));
            }
        } catch (const std::exception& error) {
            result.message = std::string("Search failed: ") + error.what();
            return result;
        }
    } catch (const AppError& error) {
        result.message = "Vector store error: " + error.message();
        return result;
    }
    result.success = true;
    if (passages.empty()) {
        result.message = "No relevant passages found.";
        return result;
    }
    result.message = index::format_retrieved_passages(passages);
    if (tracer) record_trace_step(*tracer, "search_manuscript_tool", {{"query", *query}, {"results", passages.size()}});
    return result;
}

tools::ToolResult search_manuscript_tool(const TurnSetup& setup, Tracer& tracer, const JsonValue& arguments) {
    static const index::EmbeddingClient built_in = index::BuiltInEmbedder{};
    return search_manuscript(arguments, setup.vectors_dir, setup.embedder ? *setup.embedder : built_in,
                             setup.settings.embedding_model, &tracer);
}

tools::ToolResult search_manuscript_in_project(const std::string& project_id, const JsonValue& arguments) {
    Settings settings = load_ai_settings();
    std::optional<std::filesystem::path> vectors_dir;
    if (!project_id.empty()) vectors_dir = project_layout(project_dir(project_id)).vectors;
    return search_manuscript(arguments, vectors_dir, index::embedding_client_from_settings(settings),
                             settings.embedding_model, nullptr);
}

void run_tool_call_step(const TurnSetup& setup, const RetrievalScope& scope, Tracer& tracer, AgentLoopState& loop,
                        const std::vector<ProviderToolCall>& calls) {
    for (const ProviderToolCall& call : calls) {
        // After Stop nothing more of the response runs; the loop ends at its next top.
        if (setup.cancelled()) return;
        const tools::ToolRow* tool = tools::find_tool_row(call.name);
        switch (step_of(tool)) {
        case tools::ChatStep::read:
        case tools::ChatStep::search: run_read(setup, tracer, loop, *tool, call); break;
        case tools::ChatStep::apply: run_write(setup, scope, tracer, loop, call); break;
        case tools::ChatStep::propose: queue_proposal(setup, loop, call); break;
        }
    }
}

}  // namespace pagora::chat_turn
