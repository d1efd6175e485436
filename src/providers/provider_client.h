/// The handle of the model provider that the settings choose.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "settings/app_paths.h"
#include "settings/http_client.h"
#include "settings/settings.h"

namespace pagora {

/// Anthropic's messages API: fixed origin, the key as given, 300 seconds per request.
struct AnthropicClient {
    std::string base_url;
    std::string api_key;
    HttpClient client;
};

/// The maker's subscription service: fixed origin, the access token as given, 180 seconds per request.
struct SubscriptionClient {
    std::string base_url;
    std::string token;
    HttpClient client;
};

using ProviderClient = std::variant<OllamaClient, OpenAiClient, AnthropicClient, SubscriptionClient>;

/// The client for `provider_type`; nothing for "none". Keys and tokens are copied even when empty.
std::optional<ProviderClient> build_provider_client(const Settings& settings);

}  // namespace pagora
