/// Test seams of the provider layer: one chat call with the stored settings, and the author's error texts.
#pragma once

#include <nlohmann/json.hpp>

#include "json/record_fwd.h"
#include "providers/provider_error.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::providers {

/// "Http", "ConnectionFailed", "ModelNotFound", "ApiError", "Parse" or "Auth".
const char* provider_error_kind_name(ProviderError::Kind kind);

/// {"kind", "display", "debug", "friendly"} of an error.
json::Json provider_error_json(const ProviderError& error);

/// Registers dev_provider_chat and dev_friendly_error.
void register_provider_dev_commands(ipc::Registry& registry);

}  // namespace pagora::providers
