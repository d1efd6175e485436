/*
 * Sends one small request to a provider to learn whether it can be reached with the stored
 * credential. health_check picks the probe from the type held in the ProviderClient variant, and
 * the probe builds its request, sends it through the client's own HTTP client and judges the
 * reply. Requests without a body start from probe_get, and the OpenAI and subscription builders
 * add their credential to it. Those builders have external linkage, so other code can send the
 * same requests: the status check fetches the balance with subscription_request.
 */
#include "providers/provider_probes.h"

#include <spdlog/spdlog.h>

#include "base/logging.h"
#include "json/record.h"
#include "providers/model_lists.h"
#include "providers/provider_http.h"
#include "text/utf8_text.h"

using pagora::net::HttpError;
using pagora::net::HttpRequest;
using pagora::net::HttpResponse;
using pagora::text::first_characters;
using pagora::text::lossy_utf8;

namespace pagora::providers {

using namespace std::chrono_literals;

// The parameter is unnamed because its type alone selects the overload; a null pointer cast to the
// type is enough to call it.
const json::Record<ModelDetail>& json_record(const ModelDetail*) {
    using json::field;
    // Built on the first call, under the language's thread-safe static initialisation, so the
    // returned reference stays valid until the program exits.
    static const json::Record<ModelDetail> record{"ModelDetail", {
        field("name", &ModelDetail::name),
        field("size_bytes", &ModelDetail::size_bytes),
        field("parameter_size", &ModelDetail::parameter_size),
        field("quantization", &ModelDetail::quantization),
        field("supports_tools", &ModelDetail::supports_tools),
    }};
    return record;
}

// A fixed list that needs no request. It takes its last entry from the probe constant, so the
// model used for probing is also one of those offered.
const std::vector<std::string>& anthropic_models() {
    static const std::vector<std::string> models{"claude-sonnet-4-6", "claude-opus-4-6", "claude-sonnet-4-20250514",
                                                 anthropic_probe_model};
    return models;
}

HttpRequest probe_get(std::string url, std::chrono::milliseconds timeout) {
    HttpRequest request;
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

// The path is appended as it stands, so the base URL must not already end in a slash or in /v1.
HttpRequest openai_models_request(const OpenAiClient& openai) {
    HttpRequest request = probe_get(openai.base_url + "/v1/models", 5s);
    return with_bearer_auth(request, openai.api_key);
}

namespace {

/// The message of Anthropic's error reply: the "error" object's "message", else the first 200 characters.
std::string anthropic_error_message(const std::string& body) {
    // Each level's type is tested before going deeper. {"error": {"message": "x"}} gives "x",
    // while {"error": "x"} or an HTML page falls through to the shortened body.
    json::Document document = json::parse(body);
    if (!document.syntax_error && document.root.is_object()) {
        if (const json::Node* error = document.root.find("error"); error && error->is_object()) {
            if (const json::Node* message = error->find("message"); message && message->is_string()) {
                return message->text;
            }
        }
    }
    // Masked before the cut, so no part of a key the server echoed survives it.
    return first_characters(logging::mask_secrets(body), 200);
}

bool ollama_health(const OllamaClient& ollama) {
    try {
        return ollama.client.send(probe_get(ollama.base_url + "/api/tags", 3s)).success();
    } catch (const HttpError&) {
        return false;
    }
}

bool openai_health(const OpenAiClient& openai) {
    // Without a key the answer is known, so no request is sent.
    if (openai.api_key.empty()) return false;
    // Reachable with a working key: the list request succeeds, whichever models it names.
    try {
        HttpResponse response = openai.client.send(openai_models_request(openai));
        if (!response.success()) return false;
        // The parsed list is dropped. Parsing it makes a successful reply that is no model list,
        // such as a proxy's login page, throw json::Error and count as not connected.
        json::from_text<OpenAiModelsResp>(std::move(response.body));
        return true;
    } catch (const HttpError&) {
        return false;
    } catch (const json::Error&) {
        return false;
    }
}

// Posts a real one-word message instead of asking for a list, so the key and the probe model are
// both exercised. The reply is limited to one output token to keep the check small.
bool anthropic_health(const AnthropicClient& anthropic) {
    if (anthropic.api_key.empty()) return false;
    HttpRequest request;
    request.method = "POST";
    request.url = anthropic.base_url + "/v1/messages";
    request.headers = {{"x-api-key", anthropic.api_key},
                       {"anthropic-version", "2023-06-01"},
                       {"content-type", "application/json"}};
    // The key travels in a custom header, so a redirect must not carry it to another host.
    request.follow_redirects = false;
    request.body = json::dump(json::Json{{"max_tokens", 1},
                                         {"messages", json::Json::array({json::Json{{"content", "hi"}, {"role", "user"}}})},
                                         {"model", anthropic_probe_model}});
    request.timeout = 10s;
    // Declared outside the try block so that the catch covers the transfer alone; a refused
    // request is handled below with its status and message.
    HttpResponse response;
    try {
        response = anthropic.client.send(request);
    } catch (const HttpError& error) {
        throw ProviderError::connection_failed(error.what());
    }
    if (response.success()) return true;
    std::string message = anthropic_error_message(lossy_utf8(response.body));
    spdlog::warn("Anthropic health check failed ({}): {}", response.status, message);
    // The caller shows this text to the user, so a 401 reply ends up there with the service's own
    // explanation.
    throw ProviderError::api_error(static_cast<std::uint16_t>(response.status), message);
}

// Asks for the balance but looks at the status alone. A reply whose body cannot be read still
// counts as connected here; fetch_balance deals with the content later.
bool subscription_health(const SubscriptionClient& subscription) {
    if (subscription.token.empty()) return false;
    try {
        return subscription.client.send(subscription_request(subscription, "/api/tester/balance", 5s)).success();
    } catch (const HttpError&) {
        return false;
    }
}

}  // namespace

// The path needs its leading slash, since it is joined directly to the base URL.
HttpRequest subscription_request(const SubscriptionClient& subscription, const char* path,
                                 std::chrono::milliseconds timeout) {
    HttpRequest request = probe_get(subscription.base_url + path, timeout);
    return with_credential(request, "X-Tester-Token", subscription.token);
}

namespace {

// Merges several lambdas into one callable: it inherits from each and brings their call operators
// into a single overload set, from which std::visit picks by argument type.
template <class... Cases>
struct Visit : Cases... {
    using Cases::operator()...;
};

}  // namespace

bool health_check(const ProviderClient& client) {
    return std::visit(Visit{[](const OllamaClient& ollama) { return ollama_health(ollama); },
                            [](const OpenAiClient& openai) { return openai_health(openai); },
                            [](const AnthropicClient& anthropic) { return anthropic_health(anthropic); },
                            [](const SubscriptionClient& subscription) { return subscription_health(subscription); }},
                      client);
}

}  // namespace pagora::providers
