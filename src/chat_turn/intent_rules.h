/// The deterministic rules that correct and complete the router's decision.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chat_turn/router_decision.h"
#include "chat_turn/turn_utilities.h"

namespace pagora::chat_turn {

/// Whether the lower-cased text contains the needle, lower-cased.
bool text_contains_lowercase(std::string_view lowered, std::string_view needle);

/// Pieces between Unicode white space and commas, each lower-cased and reduced to a-z and 0-9.
std::vector<std::string> router_text_filter(std::string_view text);

/// The router stage: number words in references, references and chapter numbers from the message,
/// write detection with its question override, search queries and the title.
void apply_router_rules(RouterDecision& decision, std::string_view message, const std::vector<std::string>& mentions);

/// The turn stage: short confirmations (promoted to canon edit when `marker_history`'s last assistant
/// message carries proposals or entities; mentions of the recent author messages carried forward),
/// follow-up verbs and scene writes. `history` is the conversation as sent, `marker_history` the
/// group's stored messages, whose assistant replies still carry their markers.
void apply_turn_rules(RouterDecision& decision, std::string_view message, const std::vector<MessageInput>& history,
                      const std::vector<MessageInput>& marker_history, std::vector<std::string>& mentions);

}  // namespace pagora::chat_turn
