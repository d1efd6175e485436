/*
 * Builds requests for the subscription service and converts its replies and failing statuses into
 * the provider-neutral types. The service's format is close to those types, so messages, tool
 * calls and tools are copied member by member, with arguments kept as JSON values. One builder
 * serves both endpoints, which differ in the path passed in, while the status mapping takes a flag
 * to tell them apart.
 */
#include "providers/chat_formats/subscription_chat.h"

#include "json/record.h"
#include "providers/provider_http.h"

using pagora::net::HttpRequest;

namespace pagora::providers {

void require_subscription(const std::string& token) {
    if (token.empty()) throw ProviderError::auth("Subscription token is required. Add it in Settings → AI.");
}

std::vector<ProxyMessage> build_request_messages(const std::vector<ProviderMessage>& messages) {
    std::vector<ProxyMessage> out;
    out.reserve(messages.size());
    for (const ProviderMessage& message : messages) {
        // Content is sent even when empty beside tool calls, unlike in the OpenAI builder.
        ProxyMessage converted{message.role, message.content, std::nullopt, message.tool_call_id};
        if (message.tool_calls) {
            converted.tool_calls.emplace();
            for (const ProviderToolCall& call : *message.tool_calls) {
                converted.tool_calls->push_back(ProxyToolCall{call.id, call.name, call.arguments});
            }
        }
        out.push_back(std::move(converted));
    }
    return out;
}

HttpRequest build_proxy_request(const std::string& base_url, const char* path, const std::string& token,
                                const std::string& model, const std::vector<ProviderMessage>& messages,
                                const std::optional<std::vector<ToolDefinition>>& tools, float temperature,
                                std::optional<std::uint32_t> max_tokens) {
    ProxyChatRequest body;
    body.messages = build_request_messages(messages);
    body.model = model;
    body.temperature = Temperature{temperature};
    if (tools) {
        // Engages the list before filling it, so an empty tool list is still sent as a list rather
        // than left out.
        body.tools.emplace();
        for (const ToolDefinition& tool : *tools) body.tools->push_back(ProxyTool{tool.name, tool.description, tool.parameters});
    }
    body.max_tokens = max_tokens;
    // Base and path are joined with nothing between them, so the path must bring its own leading
    // slash.
    HttpRequest request = json_post(base_url + path, json::dump(json::to_json(body)));
    with_credential(request, "X-Tester-Token", token);
    return with_header(request, "content-type", "application/json");
}

std::optional<std::string> read_proxy_error_resp(const std::string& text) {
    auto reply = read_error_reply<ProxyErrorResp>(text);
    if (!reply) return std::nullopt;
    return reply->error;
}

// The three statuses named here get fixed texts and their body is ignored. 402 and 401 become auth
// errors, while 429 stays an API error with its status.
ProviderError subscription_status_error(long status, const std::string& body_text, bool streaming) {
    switch (status) {
    case 429: return ProviderError::api_error(429, "Rate limit exceeded. Please wait a moment.");
    case 402: return ProviderError::auth("Credit budget exhausted. Contact Ellory for more credits.");
    case 401:
        return ProviderError::auth(streaming ? "Invalid subscription token." : "Invalid subscription token. Check Settings → AI.");
    default:
        // Uses the service's own error text if it can be read, else the raw body: a 503 whose
        // error field is "down" reports "down".
        return ProviderError::api_error(static_cast<std::uint16_t>(status),
                                        read_proxy_error_resp(body_text).value_or(body_text));
    }
}

ProviderResponse subscription_response(const ProxyChatResp& reply) {
    ProviderResponse response;
    response.content = reply.content.value_or("");
    if (reply.tool_calls) {
        // Ids are kept as received, so none are generated here.
        for (const ProxyToolCall& call : *reply.tool_calls) response.tool_calls.push_back({call.id, call.name, call.arguments});
    }
    response.thinking = reply.thinking;
    if (reply.usage) {
        TokenUsage usage;
        usage.prompt_tokens = reply.usage->prompt_tokens;
        usage.completion_tokens = reply.usage->completion_tokens;
        // The service's usage record has no total, so it is summed here with a missing count taken
        // as 0: 120 prompt tokens and no completion count give 120, and two missing counts give 0.
        usage.total_tokens = reply.usage->prompt_tokens.value_or(0) + reply.usage->completion_tokens.value_or(0);
        response.usage = usage;
    }
    return response;
}

}  // namespace pagora::providers
