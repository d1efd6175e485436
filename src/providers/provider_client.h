/// The handle of the model provider that the settings choose.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "net/http_client.h"
#include "settings/settings.h"

namespace pagora::providers {

/// An Ollama server: its base address without trailing "/", and a client that must connect within
/// 10 seconds but has no limit on the whole request.
struct OllamaClient {
    std::string base_url;
    net::HttpClient client;
};

/// The OpenAI API: its fixed origin, the key as given, and a client with 300 seconds per request.
struct OpenAiClient {
    std::string base_url;
    std::string api_key;
    net::HttpClient client;
};

OllamaClient new_ollama_client(std::string base_url);
OpenAiClient new_openai_client(std::string api_key);

/// Anthropic's messages API: fixed origin, the key as given, 300 seconds per request.
struct AnthropicClient {
    std::string base_url;
    std::string api_key;
    net::HttpClient client;
};

/// The maker's subscription service: fixed origin, the access token as given, 180 seconds per request.
struct SubscriptionClient {
    std::string base_url;
    std::string token;
    net::HttpClient client;
};

using ProviderClient = std::variant<OllamaClient, OpenAiClient, AnthropicClient, SubscriptionClient>;

/// The client for `provider_type`; nothing for "none". Keys and tokens are copied even when empty.
std::optional<ProviderClient> build_provider_client(const settings::Settings& settings);

}  // namespace pagora::providers
