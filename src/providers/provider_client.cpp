/*
 * Turns the stored settings into one ProviderClient, a variant whose alternative tells later code
 * which protocol to speak. build_provider_client picks the alternative by provider_type; the
 * Ollama and OpenAI cases go through their own factory functions, which can also be called without
 * a Settings. Strings are copied out of the settings, so a client that is already built does not
 * follow later changes to them.
 */
#include "providers/provider_client.h"

#include "settings/service_addresses.h"

using pagora::net::HttpClient;
using pagora::net::HttpLimits;
using pagora::net::without_trailing_slashes;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::settings::anthropic_base_url;
using pagora::settings::maker_service_base_url;
using pagora::settings::openai_base_url;

namespace pagora::providers {

OllamaClient new_ollama_client(std::string base_url) {
    using namespace std::chrono_literals;
    // Request paths are appended to this base with a leading "/", as in "/api/tags", so a trailing
    // "/" kept here would double the slash.
    return OllamaClient{without_trailing_slashes(std::move(base_url)), HttpClient(HttpLimits{10s, std::nullopt})};
}

OpenAiClient new_openai_client(std::string api_key) {
    using namespace std::chrono_literals;
    return OpenAiClient{openai_base_url(), std::move(api_key), HttpClient(HttpLimits{std::nullopt, 300s})};
}

std::optional<ProviderClient> build_provider_client(const Settings& settings) {
    using namespace std::chrono_literals;
    switch (settings.provider_type) {
    case ProviderType::none: return std::nullopt;
    case ProviderType::ollama: return new_ollama_client(settings.ollama_base_url);
    case ProviderType::open_ai: return new_openai_client(settings.openai_api_key);
    case ProviderType::anthropic:
        return AnthropicClient{anthropic_base_url(), settings.anthropic_api_key, HttpClient(HttpLimits{std::nullopt, 300s})};
    case ProviderType::subscription:
        return SubscriptionClient{maker_service_base_url(), settings.subscription_token,
                                  HttpClient(HttpLimits{std::nullopt, 180s})};
    }
    // Reached only if provider_type holds a value outside the enumerators, since each case above
    // returns; it then counts as "none".
    return std::nullopt;
}

}  // namespace pagora::providers
