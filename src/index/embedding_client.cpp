/*
 * Turns a list of texts into vectors through whichever of three back ends the EmbeddingClient
 * variant holds. embedding_client_from_settings picks the alternative, embed_texts dispatches on
 * it, and a helper for each back end rewraps its failures as AppError. Both HTTP paths share the
 * request body and the reply size limit, and the count of vectors is checked once, after the
 * dispatch.
 */
#include "index/embedding_client.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/app_error.h"
#include "index/builtin/builtin_model.h"
#include "json/record.h"
#include "providers/chat_formats/openai_chat.h"
#include "providers/embedding_reply.h"
#include "providers/provider_http.h"

using pagora::net::HttpRequest;
using pagora::providers::OllamaClient;
using pagora::providers::OpenAiClient;
using pagora::providers::ProviderError;
using pagora::providers::SentReply;
using pagora::providers::json_post;
using pagora::providers::new_ollama_client;
using pagora::providers::new_openai_client;
using pagora::providers::read_ollama_embed_resp;
using pagora::providers::read_openai_embed_resp;
using pagora::providers::read_response_text;
using pagora::providers::require_openai_key;
using pagora::providers::send_provider_request;
using pagora::providers::with_bearer_auth;
using pagora::settings::EmbeddingProvider;
using pagora::settings::Settings;

namespace pagora::index {

namespace {

// Both services are sent the same model and input fields. Invalid UTF-8 in a text is replaced with
// U+FFFD, where the default dump would throw.
std::string embed_body(const std::vector<std::string>& texts, const std::string& model) {
    json::Json body = json::Json::object();
    body["model"] = model;
    body["input"] = texts;
    return body.dump(-1, ' ', false, json::Json::error_handler_t::replace);
}

/// A vector of a few thousand numbers takes well under 128 KB as JSON.
std::size_t embedding_reply_bound(std::size_t texts) {
    constexpr std::size_t per_text = std::size_t{128} << 10;
    // One text gets the 8 MiB floor, 100 texts get 12.5 MiB, and from 256 texts on the 32 MiB
    // ceiling holds.
    return std::clamp(texts * per_text, std::size_t{8} << 20, std::size_t{32} << 20);
}

// An empty list returns at once without calling the model. An AppError keeps its own text: its
// handler stands ahead of the wider ones so that they cannot catch it and add the prefix.
std::vector<std::vector<float>> embed_builtin(std::vector<std::string> texts) {
    if (texts.empty()) return {};
    try {
        return builtin::embed_with_builtin_model(std::move(texts));
    } catch (const AppError&) {
        throw;
    } catch (const std::exception& failure) {
        throw AppError::invalid(fmt::format("Embedding task panicked: {}", failure.what()));
    } catch (...) {
        throw AppError::invalid("Embedding task panicked: unknown failure");
    }
}

std::vector<std::vector<float>> embed_ollama(const OllamaClient& client, const std::vector<std::string>& texts,
                                             const std::string& model) {
    try {
        HttpRequest request = json_post(client.base_url + "/api/embed", embed_body(texts, model));
        request.max_body = embedding_reply_bound(texts.size());
        SentReply reply = send_provider_request(client.client, request);
        // The status is checked before body_error, so a refused request is reported with its
        // status and the reply's text rather than as a parse failure.
        if (!reply.success()) {
            throw ProviderError::api_error(static_cast<std::uint16_t>(reply.status), read_response_text(reply));
        }
        if (reply.body_error) throw ProviderError::parse(*reply.body_error);
        return read_ollama_embed_resp(reply.body);
    } catch (const ProviderError& error) {
        throw AppError::invalid(fmt::format("Ollama embedding failed: {}", error.display()));
    }
}

std::vector<std::vector<float>> embed_openai(const OpenAiClient& client, const std::vector<std::string>& texts,
                                             const std::string& model) {
    try {
        // Checked before the request is built, and inside the try so that a ProviderError raised
        // here gets the same prefix as one from the request.
        require_openai_key(client.api_key);
        HttpRequest request = json_post(client.base_url + "/v1/embeddings", embed_body(texts, model));
        with_bearer_auth(request, client.api_key);
        request.max_body = embedding_reply_bound(texts.size());
        SentReply reply = send_provider_request(client.client, request);
        if (!reply.success()) {
            throw ProviderError::api_error(static_cast<std::uint16_t>(reply.status), read_response_text(reply));
        }
        if (reply.body_error) throw ProviderError::parse(*reply.body_error);
        return read_openai_embed_resp(reply.body);
    } catch (const ProviderError& error) {
        throw AppError::invalid(fmt::format("OpenAI embedding failed: {}", error.display()));
    }
}

}  // namespace

EmbeddingClient embedding_client_from_settings(const Settings& settings) {
    switch (settings.embedding_provider) {
    case EmbeddingProvider::ollama: return new_ollama_client(settings.ollama_base_url);
    case EmbeddingProvider::open_ai: return new_openai_client(settings.openai_api_key);
    // Leaves the switch for the return below, which also gives a value outside the enumerators the
    // built-in model.
    case EmbeddingProvider::built_in: break;
    }
    return BuiltInEmbedder{};
}

std::string model_name_of_run(const EmbeddingClient& client, const std::string& model) {
    return std::holds_alternative<BuiltInEmbedder>(client) ? std::string("all-MiniLM-L6-v2") : model;
}

std::vector<std::vector<float>> embed_texts(const EmbeddingClient& client, std::vector<std::string> texts,
                                            const std::string& model) {
    // Taken now because the built-in branch moves texts away, after which its size says nothing
    // about the request.
    const std::size_t count = texts.size();
    std::vector<std::vector<float>> vectors;
    if (const auto* ollama = std::get_if<OllamaClient>(&client)) {
        vectors = embed_ollama(*ollama, texts, model);
    } else if (const auto* openai = std::get_if<OpenAiClient>(&client)) {
        vectors = embed_openai(*openai, texts, model);
    } else {
        vectors = embed_builtin(std::move(texts));
    }
    // Vectors belong to texts by position, so a reply that is short or long cannot be matched up
    // and is refused whole.
    if (vectors.size() != count) {
        throw AppError::invalid(fmt::format("Embedding returned {} vectors for {} texts", vectors.size(), count));
    }
    return vectors;
}

}  // namespace pagora::index
