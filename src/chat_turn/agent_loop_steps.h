/// The agent loop's steps: an iteration's request and response, the wrap-up of a spent budget and the
/// iterations' traces.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat_turn/chat_turn.h"
#include "providers/provider_types.h"

namespace pagora::chat_turn {

/// The loop's messages with the prompt's tools and the settings' model, temperature and Ollama options.
providers::ProviderRequest iteration_request(const TurnSetup& setup, const PromptResult& prompt,
                                             const AgentLoopState& loop);

/// One streamed Ollama iteration; nothing when the loop must end (error sent, or cancelled).
std::optional<providers::ProviderResponse> streamed_response(const TurnSetup& setup, AgentLoopState& loop,
                                                             providers::ProviderRequest request);
/// One non-streamed iteration with the retries of a rate limit; nothing when the loop must end.
std::optional<providers::ProviderResponse> whole_response(const TurnSetup& setup,
                                                          const providers::ProviderRequest& request);

/// When the budget is spent: one last call without tools, for a short summary that becomes the answer
/// when it is not blank; its failure is ignored.
void wrap_up(const TurnSetup& setup, const PromptResult& prompt, Tracer& tracer, AgentLoopState& loop);

/// The messages from `initial` on, each {role, content cut to 200 bytes, tool_calls' ids and names,
/// tool_call_id}.
nlohmann::json new_messages_trace(const std::vector<providers::ProviderMessage>& messages, std::size_t initial);
/// The estimated input tokens and the sizes behind them: the messages' and the tool schemas' characters.
nlohmann::json call_statistics(const AgentLoopState& loop, const std::vector<providers::ToolDefinition>& tools);

}  // namespace pagora::chat_turn
