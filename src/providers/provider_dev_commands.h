/// Test seams of the provider layer: one chat call with the stored settings, and the author's error texts.
#pragma once

#include <nlohmann/json.hpp>

#include "json/record_fwd.h"
#include "providers/provider_error.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::providers {

struct ProviderStreamEvent;

/// "Http", "ConnectionFailed", "ModelNotFound", "ApiError", "Parse" or "Auth".
const char* provider_error_kind_name(ProviderError::Kind kind);

/// {"kind", "display", "debug", "friendly"} of an error.
json::Json provider_error_json(const ProviderError& error);

/// {"type", "data"} of one stream event as dev_provider_stream relays it.
json::Json stream_event_json(const ProviderStreamEvent& event);

/// Registers dev_provider_chat, dev_provider_stream and dev_friendly_error.
void register_provider_dev_commands(ipc::Registry& registry);
/// Registers dev_provider_stream: one streaming call with the stored settings, its events relayed.
void register_provider_dev_stream_command(ipc::Registry& registry);

}  // namespace pagora::providers
