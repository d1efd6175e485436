/// The routing phase: the router model's classification of the author's message and its rules.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "chat_turn/router_decision.h"
#include "chat_turn/tracer.h"
#include "chat_turn/turn_utilities.h"
#include "providers/provider_client.h"
#include "settings/settings.h"

namespace pagora::chat_turn {

/// The condensed last assistant reply, for a message shorter than 80 bytes with a history.
std::optional<std::string> router_context_for(const std::string& message, const std::vector<MessageInput>& history);

/// The decision as traced and sent to the interface; null when it cannot be serialised.
nlohmann::json decision_json(const RouterDecision& decision);

/// One non-streamed call to the router model with the classification tool, its traces and the
/// router-stage rules. Never fails: a failed call (also one abandoned through `cancel`) gives the fallback
/// decision. `as_read` receives the decision as read from the reply, before any rule.
RouterDecision route_message(const std::string& message, const std::optional<std::string>& router_context,
                             const std::optional<providers::ProviderClient>& client, const settings::Settings& settings, Tracer& tracer,
                             const std::vector<std::string>& mentions, RouterDecision* as_read = nullptr,
                             std::shared_ptr<const std::atomic<bool>> cancel = nullptr);

}  // namespace pagora::chat_turn
