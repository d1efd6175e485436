/*
 * Sends one chat call to whichever provider the client variant holds and returns the answer in a
 * common form. The four provider functions follow the same path: build the request, attach the
 * cancel handle, send it, turn an unsuccessful status into a ProviderError and decode the body.
 * All but Ollama's first check that a key or token is there, so a missing one is caught before a
 * request is built.
 */
#include "providers/provider_chat.h"

#include "providers/chat_formats/anthropic_chat.h"
#include "providers/chat_formats/ollama_chat.h"
#include "providers/chat_formats/openai_chat.h"
#include "providers/chat_formats/subscription_chat.h"
#include "providers/provider_http.h"

using pagora::net::HttpRequest;

namespace pagora::providers {

namespace {

// The request builders are not given the cancel member of args, so it is added here. A new
// provider function that skips this step would send a request that cancelling does not reach.
HttpRequest cancellable(HttpRequest request, const ChatArgs& args) {
    request.cancel = args.cancel;
    return request;
}

ProviderResponse ollama_chat(const OllamaClient& ollama, const ChatArgs& args) {
    SentReply reply = send_provider_request(ollama.client, cancellable(ollama_chat_request(ollama.base_url, args, OllamaUse::one_shot), args));
    if (!reply.success()) {
        // Only the model's name goes into this error, and friendly_provider_error puts it into its
        // sentence. Other failures keep the status and the reply's text.
        if (reply.status == 404) throw ProviderError::model_not_found(args.model);
        throw ProviderError::api_error(static_cast<std::uint16_t>(reply.status), read_response_text(reply));
    }
    return ollama_response(read_reply<OllamaChatResp>(reply));
}

ProviderResponse openai_chat(const OpenAiClient& openai, const ChatArgs& args) {
    require_openai_key(openai.api_key);
    HttpRequest request = build_openai_request(openai.base_url, openai.api_key, args.model, args.messages, args.tools,
                                               args.temperature, args.max_tokens, false);
    SentReply reply = send_provider_request(openai.client, cancellable(std::move(request), args));
    // The status must be tested before decoding, since an error body does not have the shape of a
    // chat reply and its message would be lost as a parse error.
    if (!reply.success()) throw openai_status_error(reply.status, read_response_text(reply));
    return openai_response(read_reply<OpenAiChatResp>(reply));
}

ProviderResponse anthropic_chat(const AnthropicClient& anthropic, const ChatArgs& args) {
    require_anthropic_key(anthropic.api_key);
    // Anthropic's API takes the system prompt as a field of its own and not as a message, so the
    // conversation comes back in two parts.
    AnthropicConversation conversation = build_anthropic_request(args.messages);
    AnthropicChatReq body;
    body.model = args.model;
    // Anthropic's API requires max_tokens, so a default stands in when the caller sets no limit.
    body.max_tokens = args.max_tokens.value_or(anthropic_default_max_tokens);
    body.system = std::move(conversation.system);
    body.messages = std::move(conversation.messages);
    body.temperature = Temperature{args.temperature};
    if (args.tools) {
        // Creates the list before the loop, so an empty tool list in args stays an empty list and
        // is not confused with having no tools.
        body.tools.emplace();
        for (const ToolDefinition& tool : *args.tools) {
            body.tools->push_back(AnthropicReqTool{tool.name, tool.description, tool.parameters});
        }
    }
    SentReply reply = send_provider_request(anthropic.client,
                                            cancellable(build_anthropic_http_request(anthropic.base_url, anthropic.api_key, body), args));
    if (!reply.success()) throw anthropic_status_error(reply.status, read_response_text(reply));
    return anthropic_response(read_reply<AnthropicChatResp>(reply));
}

ProviderResponse subscription_chat(const SubscriptionClient& subscription, const ChatArgs& args) {
    require_subscription(subscription.token);
    HttpRequest request = build_proxy_request(subscription.base_url, "/api/tester/chat", subscription.token, args.model,
                                              args.messages, args.tools, args.temperature, args.max_tokens);
    SentReply reply = send_provider_request(subscription.client, cancellable(std::move(request), args));
    if (!reply.success()) throw subscription_status_error(reply.status, read_response_text(reply), false);
    return subscription_response(read_reply<ProxyChatResp>(reply));
}

// Joins several lambdas into one object for std::visit; without the using line the call operators
// of the different bases would be ambiguous. No deduction guide is given, so Visit{...} relies on
// C++20 deducing the types of an aggregate.
template <class... Cases>
struct Visit : Cases... {
    using Cases::operator()...;
};

}  // namespace

ProviderResponse provider_chat(const ProviderClient* client, ChatArgs args) {
    // A null client means that AI is switched off, and it is reported as a failed connection.
    if (!client) throw ProviderError::connection_failed(ai_disabled_text);
    // Each alternative needs a lambda that accepts it: adding a provider to the variant without
    // one here fails to compile.
    return std::visit(Visit{[&](const OllamaClient& ollama) { return ollama_chat(ollama, args); },
                            [&](const OpenAiClient& openai) { return openai_chat(openai, args); },
                            [&](const AnthropicClient& anthropic) { return anthropic_chat(anthropic, args); },
                            [&](const SubscriptionClient& subscription) { return subscription_chat(subscription, args); }},
                      *client);
}

ProviderResponse provider_chat(const std::optional<ProviderClient>& client, ChatArgs args) {
    // Passes a pointer into the caller's optional, which only has to stay valid for the length of
    // the call; an empty optional becomes null.
    return provider_chat(client ? &*client : nullptr, std::move(args));
}

}  // namespace pagora::providers
