/// A loopback server that answers the four chat endpoints, and clients of every provider pointed at it.
#pragma once

#include <regex>
#include <string>

#include "json/record.h"
#include "providers/provider_chat.h"
#include "providers/provider_dev_commands.h"
#include "support/loopback_server.h"

namespace pagora::testing {

inline constexpr const char* test_key = "sk-secret-test-key";

struct ProviderServer {
    LoopbackServer server;
    /// What each endpoint answers next: status, body and content type.
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::string base;

    ProviderServer() {
        for (const char* path : {"/api/chat", "/v1/chat/completions", "/v1/messages", "/api/tester/chat"}) {
            server.post(path, [this](const httplib::Request&, httplib::Response& response) {
                response.status = status;
                response.set_content(body, content_type.c_str());
            });
        }
        base = server.start();
    }

    void answer(int next_status, std::string next_body) {
        status = next_status;
        body = std::move(next_body);
    }

    std::optional<providers::ProviderClient> client(const std::string& provider, const std::string& key = test_key) {
        if (provider == "ollama") return providers::OllamaClient{base, net::HttpClient(net::HttpLimits{})};
        if (provider == "openai") return providers::OpenAiClient{base, key, net::HttpClient(net::HttpLimits{})};
        if (provider == "anthropic") return providers::AnthropicClient{base, key, net::HttpClient(net::HttpLimits{})};
        if (provider == "subscription") return providers::SubscriptionClient{base, key, net::HttpClient(net::HttpLimits{})};
        return std::nullopt;
    }

    /// The exact bytes of the last request that reached the server.
    RawRequest last_request() {
        auto raw = server.raw_requests();
        EXPECT_FALSE(raw.empty());
        return raw.empty() ? RawRequest{} : raw.back();
    }
};

inline providers::ChatArgs user_says(std::string text, float temperature = 0.1f) {
    providers::ChatArgs args;
    args.model = "m";
    args.messages = {providers::new_provider_message(providers::ProviderRole::user, std::move(text))};
    args.temperature = temperature;
    return args;
}

/// The response as JSON text, every 36-character version-4 UUID id written "<uuid>".
inline std::string normalised(const providers::ProviderResponse& response) {
    static const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    json::Json out = json::to_json(response);
    for (auto& call : out["tool_calls"]) {
        if (std::regex_match(call["id"].get<std::string>(), uuid)) call["id"] = "<uuid>";
    }
    return json::dump(out);
}

/// The call's response as normalised JSON, or its error as {"kind", "display", "debug", "friendly"}.
inline std::string outcome(const std::optional<providers::ProviderClient>& client, providers::ChatArgs args) {
    try {
        return normalised(providers::provider_chat(client, std::move(args)));
    } catch (const providers::ProviderError& error) {
        return json::dump(providers::provider_error_json(error));
    }
}

}  // namespace pagora::testing
