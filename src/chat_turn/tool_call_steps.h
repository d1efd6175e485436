/// The parts of a response's tool-call step that its units share: the arguments read, a failed result,
/// an executed write, a queued proposal.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "chat_turn/chat_turn.h"
#include "providers/provider_types.h"
#include "tools/write_tool_executor.h"

namespace pagora::chat_turn {

/// The string member `key` of an object; nothing for another value or a member that is not a string.
inline std::optional<std::string> text_member(const providers::JsonValue& arguments, const char* key) {
    if (!arguments.is_object()) return std::nullopt;
    auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

/// The failed result of the call, with its message.
inline tools::ToolResult failure(const providers::ProviderToolCall& call, std::string message) {
    tools::ToolResult result;
    result.tool_name = call.name;
    result.success = false;
    result.message = std::move(message);
    return result;
}

/// Runs one write at once: its result stored (its outline preview sent and left out), the read cache
/// emptied and what it changed noted.
void run_write(const TurnSetup& setup, const RetrievalScope& scope, Tracer& tracer, AgentLoopState& loop,
               const providers::ProviderToolCall& call);

/// Queues one write for the author's review: its proposal and pending call, and a result saying so.
void queue_proposal(const TurnSetup& setup, AgentLoopState& loop, const providers::ProviderToolCall& call);

}  // namespace pagora::chat_turn
