/// The traces of an assembled prompt.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "chat_turn/chat_turn.h"

namespace pagora::chat_turn {

/// "generation_prepared": the tone, the model, the passages, the history kept and what was injected.
void trace_generation_prepared(Tracer& tracer, const settings::Settings& settings, const RouterDecision& decision,
                               const RetrievalResult& retrieval, std::size_t history_messages,
                               const CanonResult& canon, bool has_tools);
/// "final_prompt": the system prompt, the prepared history (contents cut to 150 bytes), the user block and
/// the number of messages.
void trace_final_prompt(Tracer& tracer, const std::string& system_prompt,
                        const std::vector<providers::ProviderMessage>& history, const std::string& user_content,
                        std::size_t total_messages);

}  // namespace pagora::chat_turn
