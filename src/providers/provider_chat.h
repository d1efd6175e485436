/// The one-shot chat call: one request to the chosen back-end, its whole answer or its error.
#pragma once

#include <optional>

#include "providers/provider_client.h"
#include "providers/provider_error.h"
#include "providers/provider_types.h"

namespace pagora::providers {

/// The text of the call made while AI is switched off.
inline constexpr const char* ai_disabled_text = "AI is disabled. Select a provider in Settings → AI.";

/// Sends one chat request and waits for the whole answer; throws ProviderError. The key or token is
/// checked before anything is built, nothing is retried, and several calls may share one client.
/// Blocks the calling thread: run it on a worker.
ProviderResponse provider_chat(const std::optional<ProviderClient>& client, ChatArgs args);
ProviderResponse provider_chat(const ProviderClient* client, ChatArgs args);

}  // namespace pagora::providers
