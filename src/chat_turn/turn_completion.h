/// The end of a turn: the reply text, hidden markers, the stored message, "done" and the dumps.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat_turn/chat_turn.h"
#include "json/record_fwd.h"
#include "text/utf8_text.h"

namespace pagora::chat_turn {

/// Put after an answer that stopped short: at the output-token limit, or at a limit of the stream.
inline constexpr std::string_view truncation_note =
    "\n\n---\n*This response was cut short because it exceeded the output limit. You can ask me to continue, or "
    "to focus on a specific part.*";

/// The note after an answer the reader cut short for `cause`; without one, the output-limit note.
std::string_view cut_note(std::optional<providers::CutCause> cause);

/// Compact JSON for a marker: raw UTF-8, and every ">" written \u003e so no "-->" can end it early.
std::string marker_json(const json::Json& value);

/// The response without tool calls becomes `final_content`: thinking stands in for an empty answer, a
/// truncated answer gets its note, and "agent_loop_complete" is traced.
void handle_final_answer(AgentLoopState& loop, Tracer& tracer, const providers::ProviderResponse& response);

/// Of proposals with one key (scene replacement by chapter and number; character, item and location
/// updates by name) only the last survives, with its pending call.
void deduplicate_proposals(AgentLoopState& loop, Tracer& tracer);

/// One line of Markdown for a pending write call, or nothing for a tool it does not know.
std::optional<std::string> describe_tool_operation(const providers::ProviderToolCall& call);
/// "I'd like to …" for the pending calls that have a description; empty when none has.
std::string proposals_reply(const std::vector<providers::ProviderToolCall>& calls);

/// The markers (results, proposals, entities, calls, thinking and its duration), a newline and the
/// reply; the reply alone when there is no marker.
std::string build_saved_text(const AgentLoopState& loop, const std::vector<std::string>& mentions,
                             std::string_view reply);

/// Eight pieces joined into each "token" text.
std::vector<std::string> pseudo_stream_tokens(const std::vector<std::string>& pieces);

/// Steps 1 to 10 after the agent loop, whatever way it ended: the proposals told, the reply's text and its
/// tokens when none were streamed, and the trace.
TurnReply complete_chat_turn(const TurnSetup& setup, const RouteResult& route, AgentLoopState& loop, Tracer& tracer);
/// response.md, the stored message, "done" and the released flag; after the agent loop, the single stream
/// or a turn stopped before its answer.
void complete_common_tail(const TurnSetup& setup, const std::optional<std::filesystem::path>& dump_folder,
                          std::chrono::steady_clock::time_point answer_started_at, const TurnReply& reply);

}  // namespace pagora::chat_turn
