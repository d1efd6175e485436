/*
 * Lists the models of the chosen provider as ModelDetail records. list_models picks the routine
 * for the client's type; the routines that ask a server send one request, decode the reply and map
 * its entries, and Ollama adds one capability query for each model. A failing status gives an
 * empty list, while a transport fault or an undecodable body throws ProviderError, so an empty
 * list does not prove that the provider has no models.
 */
#include "providers/provider_probes.h"

#include <algorithm>
#include <future>

#include "json/record.h"
#include "providers/model_lists.h"
#include "providers/provider_http.h"

using pagora::net::HttpClient;
using pagora::net::HttpError;
using pagora::net::HttpRequest;
using pagora::net::HttpResponse;

namespace pagora::providers {
namespace {

using namespace std::chrono_literals;

/// A whole reply, or the provider's HTTP error.
HttpResponse send_or_throw(const HttpClient& client, const HttpRequest& request) {
    try {
        // Callers still have to test success(): only what the client throws becomes a
        // ProviderError here.
        return client.send(request);
    } catch (const HttpError& error) {
        throw ProviderError::http(error.what());
    }
}

template <class T>
T parse_or_throw(std::string body) {
    // Keeps the decoder's own message, unlike read_reply, which replaces it with a fixed text.
    try {
        return json::from_text<T>(std::move(body));
    } catch (const json::Error& error) {
        throw ProviderError::parse(error.message());
    }
}

// For providers whose models are taken to support tools without asking; size and the other details
// keep their defaults.
ModelDetail tool_model(std::string name) {
    ModelDetail detail;
    detail.name = std::move(name);
    detail.supports_tools = true;
    return detail;
}

std::vector<ModelDetail> ollama_models(const OllamaClient& ollama) {
    HttpResponse response = send_or_throw(ollama.client, probe_get(ollama.base_url + "/api/tags", 3s));
    if (!response.success()) return {};
    auto tags = parse_or_throw<OllamaTagsResp>(std::move(response.body));
    // A reply without "models" counts as an empty list, and then no capability query starts.
    std::vector<OllamaModelEntry> entries = tags.models.value_or(std::vector<OllamaModelEntry>{});
    // Every capability query starts at once; answers are joined to their model by position.
    std::vector<std::future<std::optional<std::vector<std::string>>>> queries;
    std::string show_url = ollama.base_url + "/api/show";
    for (const OllamaModelEntry& entry : entries) {
        // The async policy runs each query as if on its own thread, so ten models mean ten
        // requests at once through the shared client. The name is copied into the task.
        queries.push_back(std::async(std::launch::async, [&ollama, &show_url, name = entry.name] {
            return fetch_ollama_capabilities(ollama.client, show_url, name);
        }));
    }
    std::vector<ModelDetail> models;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const OllamaModelEntry& entry = entries[index];
        // Waits for this model's query. Reading in list order keeps the server's order whichever
        // query ends first, and the total wait is about that of the slowest query, not the sum.
        auto capabilities = queries[index].get();
        ModelDetail detail;
        detail.name = entry.name;
        detail.size_bytes = entry.size;
        if (entry.details) {
            detail.parameter_size = entry.details->parameter_size;
            detail.quantization = entry.details->quantization_level;
        }
        // Without a capability answer the model is still listed, but as not supporting tools. Only
        // the exact entry "tools" counts.
        detail.supports_tools = capabilities && std::find(capabilities->begin(), capabilities->end(), "tools") !=
                                                    capabilities->end();
        models.push_back(std::move(detail));
    }
    return models;
}

std::vector<ModelDetail> openai_models(const OpenAiClient& openai) {
    HttpResponse response = send_or_throw(openai.client, openai_models_request(openai));
    if (!response.success()) return {};
    std::vector<ModelDetail> models;
    // The loop binds to a member of the temporary reply, which keeps the whole reply alive until
    // the loop ends. The entries are not const, so their ids can be moved out.
    for (OpenAiModelEntry& entry : parse_or_throw<OpenAiModelsResp>(std::move(response.body)).data) {
        // Keeps ids by prefix: "gpt-4o" and "o1" pass, "text-embedding-3-small" does not. The
        // second test looks at a single letter, so it admits whatever id begins with "o".
        if (entry.id.starts_with("gpt-") || entry.id.starts_with("o")) models.push_back(tool_model(std::move(entry.id)));
    }
    return models;
}

std::vector<ModelDetail> subscription_models(const SubscriptionClient& subscription) {
    HttpResponse response =
        send_or_throw(subscription.client, subscription_request(subscription, "/api/tester/models", 10s));
    if (!response.success()) return {};
    std::vector<ModelDetail> models;
    for (ProxyModelEntry& entry : parse_or_throw<ProxyModelsResp>(std::move(response.body)).models) {
        // Takes the service's list as it stands, with no filter on the ids.
        models.push_back(tool_model(std::move(entry.id)));
    }
    return models;
}

// Joins several lambdas into one overload set for std::visit. A new alternative in ProviderClient
// that no case accepts then fails to compile instead of being missed at run time.
template <class... Cases>
struct Visit : Cases... {
    using Cases::operator()...;
};

}  // namespace

std::vector<ModelDetail> list_models(const ProviderClient& client) {
    return std::visit(Visit{[](const OllamaClient& ollama) { return ollama_models(ollama); },
                            [](const OpenAiClient& openai) { return openai_models(openai); },
                            [](const AnthropicClient&) {
                                std::vector<ModelDetail> models;
                                // The names come from anthropic_models(), and the client is not
                                // used, so neither its key nor its address matters here.
                                for (const std::string& name : anthropic_models()) models.push_back(tool_model(name));
                                return models;
                            },
                            [](const SubscriptionClient& subscription) { return subscription_models(subscription); }},
                      client);
}

}  // namespace pagora::providers
