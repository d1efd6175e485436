/// The parts of the prompt before its text: the history as the model receives it and the offered tools.
#pragma once

#include <cstddef>
#include <vector>

#include "chat_turn/chat_turn.h"

namespace pagora::chat_turn {

/// The newest `window` items (the cut traced), each as its role's message; assistant replies stripped of
/// their markers and cut, the two newest at 4000 bytes and older ones at 1600.
std::vector<providers::ProviderMessage> prepare_history(const std::vector<MessageInput>& history, std::size_t window,
                                                        bool has_summary, Tracer& tracer);

/// The read and write tools the provider's switches allow; those that need an outline only when the
/// project has a structure.
std::vector<providers::ToolDefinition> offered_tools(const settings::Settings& settings, bool has_structure);

/// Takes out the prose tools, which a rewrite of selected text does not offer.
void remove_prose_tools(std::vector<providers::ToolDefinition>& tools);

}  // namespace pagora::chat_turn
