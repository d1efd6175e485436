/*
 * Serves one canned reply on every chat path and turns the result of a chat into JSON text that
 * tests can compare. A test sets the reply with answer(), makes a client for base, runs a chat
 * with arguments from user_says(), and then looks at outcome() or last_request().
 */
#include "providers/provider_fixture.h"

#include "support/library_instances.h"

#include <gtest/gtest.h>

namespace pagora::testing {

ProviderServer::ProviderServer() {
    for (const char* path : {"/api/chat", "/v1/chat/completions", "/v1/messages", "/api/tester/chat"}) {
        // The handler reads the fields when a request arrives, so answer() can change the reply
        // while the server runs. It captures this, so the object has to stay where it was built.
        server.post(path, [this](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, content_type.c_str());
        });
    }
    base = server.start();
}

void ProviderServer::answer(int next_status, std::string next_body) {
    status = next_status;
    body = std::move(next_body);
}

// An unknown name gives no client. The key is ignored for Ollama, whose client has no key.
std::optional<providers::ProviderClient> ProviderServer::client(const std::string& provider, const std::string& key) {
    if (provider == "ollama") return providers::OllamaClient{base, net::HttpClient(net::HttpLimits{})};
    if (provider == "openai") return providers::OpenAiClient{base, key, net::HttpClient(net::HttpLimits{})};
    if (provider == "anthropic") return providers::AnthropicClient{base, key, net::HttpClient(net::HttpLimits{})};
    if (provider == "subscription") return providers::SubscriptionClient{base, key, net::HttpClient(net::HttpLimits{})};
    return std::nullopt;
}

RawRequest ProviderServer::last_request() {
    auto raw = server.raw_requests();
    EXPECT_FALSE(raw.empty());
    // EXPECT_FALSE records the failure but does not leave the function, and back() on an empty
    // vector is undefined.
    return raw.empty() ? RawRequest{} : raw.back();
}

providers::ChatArgs user_says(std::string text, float temperature) {
    providers::ChatArgs args;
    args.model = "m";
    args.messages = {providers::new_provider_message(providers::ProviderRole::user, std::move(text))};
    args.temperature = temperature;
    return args;
}

std::string normalised(const providers::ProviderResponse& response) {
    // Generated ids differ on each run. Ids of another shape, such as "t1", are left as they are.
    static const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    json::Json out = json::to_json(response);
    for (auto& call : out["tool_calls"]) {
        if (std::regex_match(call["id"].get<std::string>(), uuid)) call["id"] = "<uuid>";
    }
    return json::dump(out);
}

// Only a ProviderError becomes text; another exception passes through to the test.
std::string outcome(const std::optional<providers::ProviderClient>& client, providers::ChatArgs args) {
    try {
        return normalised(providers::provider_chat(client, std::move(args)));
    } catch (const providers::ProviderError& error) {
        return json::dump(providers::provider_error_json(error));
    }
}

}  // namespace pagora::testing
