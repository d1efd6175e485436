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

/// What the agent loop (or the single stream) leaves for the completion.
struct AgentLoopState {
    std::vector<ProviderMessage> loop_messages;
    std::uint64_t iterations = 0;
    std::uint64_t read_turns = 0;
    std::uint64_t write_turns = 0;
    std::uint64_t max_read_turns = 0;
    std::uint64_t max_write_turns = 0;
    std::uint64_t hard_ceiling = 0;
    /// {tool_name, arguments, status} each.
    std::vector<json::Json> proposals;
    /// The call behind each proposal, parallel by index.
    std::vector<ProviderToolCall> pending_write_calls;
    std::vector<json::Json> tool_results;
    std::vector<std::string> tool_entities;
    std::vector<json::Json> tool_call_log;
    /// Read results by key; emptied after every executed write, so no read outlives a change.
    std::map<std::string, std::string> read_cache;
    /// (tool call id, content) of the current iteration's calls, in their order.
    std::vector<std::pair<std::string, std::string>> iteration_results;
    bool iteration_had_write = false;
    bool outline_preview_emitted = false;
    std::string final_content;
    std::string thinking_text;
    std::uint64_t thinking_secs = 0;
    std::optional<TokenUsage> token_usage;
    std::uint64_t agent_iterations = 0;
    bool streamed_reply_seen = false;
};

/// The books, chapters and scenes a turn is about.
using TurnScope = index::ResolvedScope;

/// What retrieval is confined to; empty lists when the turn has no scope.
struct RetrievalScope {
    std::vector<std::string> chapter_ids;
    std::vector<std::string> chapter_names;
    std::vector<std::string> scene_ids;
};

/// The record every phase of one turn reads and extends; owned by the command's task.
struct ChatTurn {
    ChatTurnArgs args;
    ipc::Channel events;
    ChatGenerationState* generation = nullptr;

    Settings settings;
    std::optional<ProviderClient> client;
    std::optional<index::EmbeddingClient> embedder;
    /// The working directory and its vectors folder; absent without a project id.
    std::optional<std::filesystem::path> working_dir;
    std::optional<std::filesystem::path> vectors_dir;
    Tracer tracer;
    /// This turn's own reference to its cancel flag.
    CancelFlag cancel;

    std::optional<std::string> router_context;
    RouterDecision decision;
    std::vector<std::string> mentions;
    /// The group's stored user and assistant messages before this one, oldest first: unlike `history`
    /// their assistant replies keep their markers. The history as sent when they cannot be read.
    std::vector<MessageInput> marker_history;

    std::optional<ProjectContext> project_context;
    std::optional<TurnScope> scope;
    RetrievalScope retrieval_scope;
    /// Chapter ids of the resolved scope; the first stands for the current chapter without a scene.
    std::vector<std::string> scope_chapter_ids;
    /// Filled by the phases of retrieval, summarisation and mentions when they run.
    std::vector<index::RetrievedChunk> retrieved_chunks;
    std::string retrieved_passages;
    std::size_t retrieved_chunk_count = 0;
    std::vector<std::string> history_mentions;
    std::optional<std::string> conversation_summary;
    std::optional<std::string> canon_context;
    std::optional<std::string> page_context;
    std::vector<std::string> mention_names;

    std::vector<ProviderMessage> prepared_history;
    std::string model_message;
    std::string user_content;
    std::string system_prompt;
    std::vector<ProviderMessage> turn_messages;
    std::optional<std::vector<ToolDefinition>> tool_definitions;
    std::optional<std::filesystem::path> dump_folder;

    std::chrono::steady_clock::time_point loop_started_at;
    AgentLoopState loop;
    /// The stored message and the "done" content; for the single stream built as the text arrives.
    std::string saved_text;

    bool cancelled() const { return is_cancelled(cancel); }
};

/// Runs one turn to its "done" event. Throws AppError when the turn fails before its answer (settings,
/// working directory, a stream that does not start); once answering has begun it always completes.
void process_chat_turn(ChatTurnArgs args, ipc::Channel events, ChatGenerationState& generation);

/// The request of the single stream (and of the request dump) for the turn's messages and tools.
ProviderRequest answer_request(const ChatTurn& turn);

/// The turn's steps before the answer: set-up checks done, each fills its part of the record.
void route_phase(ChatTurn& turn);
void project_context_phase(ChatTurn& turn);
/// `scope` and `retrieval_scope` from the decision's references, else from the editor's place.
void resolve_turn_scope(ChatTurn& turn);
/// Skips retrieval for writes and for turns with nothing to look for; otherwise retrieves.
void decide_retrieval(ChatTurn& turn);
/// Scoped chunks by scene or chapter (then by chapter name), else the semantic search, in story order.
void retrieve_for_turn(ChatTurn& turn);
/// Folds the messages leaving the window into the group's summary, thread context and memories.
void summarise_history(ChatTurn& turn);
/// Mention profiles, the entity index and the page context; ends with "Generating response...".
void gather_canon_context(ChatTurn& turn);
void prompt_phase(ChatTurn& turn);
/// The answer without tools: one stream drained into `saved_text`.
void single_stream_phase(ChatTurn& turn);
/// The answer with tools: the agent loop, leaving its state for the completion.
void run_agent_loop(ChatTurn& turn);
/// One response's tool calls, in order: reads (cached), executed writes and proposals; fills
/// `iteration_results` and the turn-wide lists.
void run_tool_call_step(ChatTurn& turn, const std::vector<ProviderToolCall>& calls);
/// The manuscript search tool over the turn's vector store.
tools::ToolResult search_manuscript_tool(ChatTurn& turn, const JsonValue& arguments);
/// The search itself: the query embedded, the store ranked by similarity, the best 8 passages. Without a
/// vectors folder it answers "No vector index available. Index the project first.".
tools::ToolResult search_manuscript(const JsonValue& arguments, const std::optional<std::filesystem::path>& vectors_dir,
                                    const index::EmbeddingClient& embedder, const std::string& embedding_model,
                                    Tracer* tracer);
/// `search_manuscript` in a project with the stored settings, outside a turn.
tools::ToolResult search_manuscript_in_project(const std::string& project_id, const JsonValue& arguments);

/// The history as a model receives it: for "assistant" the leading markers removed, trimmed, and cut to
/// `limit` bytes at a paragraph or sentence end with "…"; any other role unchanged.
std::string strip_history_markers(std::string_view text, std::string_view role, std::size_t limit);
/// The system prompt, tools, messages, traces, "context_usage" and the request dump of the turn.
void assemble_prompt(ChatTurn& turn);

}  // namespace pagora::chat_turn
