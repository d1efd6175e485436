/// One chat turn: the command's arguments, the record its phases fill, and the turn itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "chat_turn/chat_generation_state.h"
#include "chat_turn/project_context.h"
#include "chat_turn/router_decision.h"
#include "chat_turn/tracer.h"
#include "chat_turn/turn_utilities.h"
#include "index/embedding_client.h"
#include "index/retriever.h"
#include "ipc/channel.h"
#include "json/record_fwd.h"
#include "providers/provider_client.h"
#include "providers/provider_types.h"
#include "settings/settings.h"
#include "tools/project_changes.h"
#include "tools/write_tool_executor.h"

namespace pagora::chat_turn {

/// The arguments of `chat_send_message`; empty ids leave out what needs the project or the group.
struct ChatTurnArgs {
    std::string project_id;
    std::string group_id;
    std::string message;
    std::vector<MessageInput> history;
    std::optional<std::string> book_id;
    std::optional<std::string> scene_id;
    std::optional<std::vector<std::string>> mentions;
    std::optional<std::string> active_page;
};

/// What the agent loop leaves for the completion.
struct AgentLoopState {
    std::vector<providers::ProviderMessage> loop_messages;
    std::uint64_t iterations = 0;
    std::uint64_t read_turns = 0;
    std::uint64_t write_turns = 0;
    std::uint64_t max_read_turns = 0;
    std::uint64_t max_write_turns = 0;
    std::uint64_t hard_ceiling = 0;
    /// {tool_name, arguments, status} each.
    std::vector<json::Json> proposals;
    /// The call behind each proposal, parallel by index.
    std::vector<providers::ProviderToolCall> pending_write_calls;
    std::vector<json::Json> tool_results;
    std::vector<std::string> tool_entities;
    std::vector<json::Json> tool_call_log;
    /// Read results by key; emptied after every executed write, so no read outlives a change.
    std::map<std::string, std::string> read_cache;
    /// (tool call id, content) of the current iteration's calls, in their order.
    std::vector<std::pair<std::string, std::string>> iteration_results;
    bool iteration_had_write = false;
    bool outline_preview_emitted = false;
    /// What the executed writes changed, told to the page once when the turn ends.
    tools::ProjectParts changed_parts = 0;
    std::string final_content;
    std::string thinking_text;
    std::uint64_t thinking_secs = 0;
    std::optional<providers::TokenUsage> token_usage;
    std::uint64_t agent_iterations = 0;
    bool streamed_reply_seen = false;
};

/// The books, chapters and scenes a turn is about.
using TurnScope = index::ResolvedScope;

/// Made before the first phase and only read after it: the arguments, the settings and what they build,
/// the page's events and the turn's cancel flag.
struct TurnSetup {
    ChatTurnArgs args;
    ipc::Channel events;
    ChatGenerationState* generation = nullptr;
    /// This turn's own reference to its cancel flag, installed before the first phase.
    CancelFlag cancel;

    settings::Settings settings;
    std::optional<providers::ProviderClient> client;
    std::optional<index::EmbeddingClient> embedder;
    /// The working directory and its vectors folder; absent without a project id.
    std::optional<std::filesystem::path> working_dir;
    std::optional<std::filesystem::path> vectors_dir;

    bool cancelled() const { return is_cancelled(cancel); }
    /// The page that asked was let go; what the model sent so far is kept for it.
    bool page_gone() const { return !events.listening(); }
};

/// The routing phase: the decision and what it was made from.
struct RouteResult {
    std::optional<std::string> router_context;
    RouterDecision decision;
    /// The message's explicit mentions, then those the turn rules carried forward.
    std::vector<std::string> mentions;
    /// The group's stored user and assistant messages before this one, oldest first: unlike `history`
    /// their assistant replies keep their markers. The history as sent when they cannot be read.
    std::vector<MessageInput> marker_history;
};

/// What retrieval is confined to; empty lists when the turn has no scope. The first chapter stands for
/// the current chapter without a scene.
struct RetrievalScope {
    std::vector<std::string> chapter_ids;
    std::vector<std::string> chapter_names;
    std::vector<std::string> scene_ids;
};

/// The retrieved passages, in story order; empty when retrieval was skipped or failed.
struct RetrievalResult {
    std::vector<index::RetrievedChunk> chunks;
    std::string passages;
};

/// What the prompt says of the story's entities and of the author's place.
struct CanonResult {
    /// The route's mentions, then the names in the newest replies' entity markers.
    std::vector<std::string> mention_names;
    std::optional<std::string> canon_context;
    std::optional<std::string> page_context;
};

/// The prompt phase: what the answer is asked with.
struct PromptResult {
    std::vector<providers::ProviderMessage> messages;
    std::optional<std::vector<providers::ToolDefinition>> tools;
    std::optional<std::filesystem::path> dump_folder;
};

/// What the answer leaves for the end of the turn.
struct TurnReply {
    /// The stored message and the "done" content.
    std::string saved_text;
    std::uint64_t agent_iterations = 0;
    std::optional<providers::TokenUsage> token_usage;
};

/// One turn: its set-up, its trace and each phase's result, filled in the phases' order; owned by the
/// command's task. A phase reads the results before it by const reference and returns its own.
struct ChatTurn {
    TurnSetup setup;
    Tracer tracer;
    RouteResult route;
    std::optional<ProjectContext> project_context;
    RetrievalScope scope;
    RetrievalResult retrieval;
    std::optional<std::string> conversation_summary;
    CanonResult canon;
    PromptResult prompt;
    std::chrono::steady_clock::time_point answer_started_at;
    /// Kept here rather than returned, so that what the executed writes changed is told however the turn ends.
    AgentLoopState loop;
    TurnReply reply;
};

/// Runs one turn to its "done" event. Throws AppError when the turn fails before its answer (settings,
/// working directory, a stream that does not start); once answering has begun it always completes.
void process_chat_turn(ChatTurnArgs args, ipc::Channel events, ChatGenerationState& generation);

/// The request of the single stream (and of the request dump) for the prompt's messages and tools.
providers::ProviderRequest answer_request(const settings::Settings& settings, const PromptResult& prompt);

/// The turn's phases before the answer, each returning its result.
RouteResult route_phase(const TurnSetup& setup, Tracer& tracer);
std::optional<ProjectContext> project_context_phase(const TurnSetup& setup, Tracer& tracer);
/// From the decision's references, else from the editor's place.
RetrievalScope resolve_turn_scope(const TurnSetup& setup, const RouteResult& route, Tracer& tracer);
/// Skips retrieval for writes and for turns with nothing to look for; otherwise retrieves.
RetrievalResult decide_retrieval(const TurnSetup& setup, const RouteResult& route, const RetrievalScope& scope,
                                 Tracer& tracer);
/// Scoped chunks by scene or chapter (then by chapter name), else the semantic search, in story order.
RetrievalResult retrieve_for_turn(const TurnSetup& setup, const RouteResult& route, const RetrievalScope& scope,
                                  Tracer& tracer);
/// Folds the messages leaving the window into the group's summary, thread context and memories; answers
/// the conversation's summary.
std::optional<std::string> summarise_history(const TurnSetup& setup, Tracer& tracer);
/// Mention profiles, the entity index and the page context; ends with "Generating response...".
CanonResult gather_canon_context(const TurnSetup& setup, const RouteResult& route, Tracer& tracer);
/// The system prompt, tools, messages, traces, "context_usage" and the request dump of the turn.
PromptResult assemble_prompt(const TurnSetup& setup, const RouteResult& route,
                             const std::optional<ProjectContext>& project_context, const RetrievalResult& retrieval,
                             const std::optional<std::string>& conversation_summary, const CanonResult& canon,
                             Tracer& tracer);

/// The answer without tools: one stream drained into the reply.
TurnReply single_stream_phase(const TurnSetup& setup, const PromptResult& prompt, Tracer& tracer);
/// The answer with tools: the agent loop, leaving its state in `loop` for the completion.
void run_agent_loop(const TurnSetup& setup, const RetrievalScope& scope, const PromptResult& prompt, Tracer& tracer,
                    AgentLoopState& loop);
/// One response's tool calls, in order: reads (cached), executed writes and proposals; fills
/// `iteration_results` and the turn-wide lists.
void run_tool_call_step(const TurnSetup& setup, const RetrievalScope& scope, Tracer& tracer, AgentLoopState& loop,
                        const std::vector<providers::ProviderToolCall>& calls);
/// The manuscript search tool over the turn's vector store.
tools::ToolResult search_manuscript_tool(const TurnSetup& setup, Tracer& tracer, const providers::JsonValue& arguments);
/// The search itself: the query embedded, the store ranked by similarity, the best 8 passages. Without a
/// vectors folder it answers "No vector index available. Index the project first.".
tools::ToolResult search_manuscript(const providers::JsonValue& arguments, const std::optional<std::filesystem::path>& vectors_dir,
                                    const index::EmbeddingClient& embedder, const std::string& embedding_model,
                                    Tracer* tracer);
/// `search_manuscript` in a project with the stored settings, outside a turn.
tools::ToolResult search_manuscript_in_project(const std::string& project_id, const providers::JsonValue& arguments);

/// The history as a model receives it: for "assistant" the leading markers removed, trimmed, and cut to
/// `limit` bytes at a paragraph or sentence end with "…"; any other role unchanged.
std::string strip_history_markers(std::string_view text, std::string_view role, std::size_t limit);

}  // namespace pagora::chat_turn
