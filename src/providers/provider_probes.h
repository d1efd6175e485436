/// The provider status check's two probes: can the provider be reached, and which models does it offer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record_fwd.h"
#include "providers/provider_client.h"
#include "providers/provider_error.h"

namespace pagora::providers {

/// One model a provider offers.
struct ModelDetail {
    std::string name;
    std::optional<std::uint64_t> size_bytes;
    std::optional<std::string> parameter_size;
    std::optional<std::string> quantization;
    bool supports_tools = false;

    bool operator==(const ModelDetail&) const = default;
};

const json::Record<ModelDetail>& json_record(const ModelDetail*);

/// The model Anthropic is probed with, and the models it is taken to offer.
inline constexpr const char* anthropic_probe_model = "claude-haiku-4-5-20251001";
const std::vector<std::string>& anthropic_models();

/// Whether the provider answers. Only the Anthropic probe throws ProviderError (to say why not);
/// the others fold every failure into false.
bool health_check(const ProviderClient& client);

/// A GET of `url` limited to `timeout`.
net::HttpRequest probe_get(std::string url, std::chrono::milliseconds timeout);
/// The GET of OpenAI's model list with the key as bearer credential.
net::HttpRequest openai_models_request(const OpenAiClient& openai);

/// A GET of `path` on the maker's service with the subscription token, no redirects followed.
net::HttpRequest subscription_request(const SubscriptionClient& subscription, const char* path,
                                 std::chrono::milliseconds timeout);

/// The models the provider offers, in the provider's order. Throws ProviderError.
std::vector<ModelDetail> list_models(const ProviderClient& client);

}  // namespace pagora::providers
