/*
 * Turns provider-neutral chat arguments into a POST for Ollama, and a decoded whole reply back
 * into a ProviderResponse. ollama_chat_request runs the outgoing path: it builds the body,
 * serializes it into a request and then sets the time limit, with one OllamaUse value steering
 * both body and limit. The reply path is separate and starts at ollama_response. No state is kept
 * between calls.
 */
#include "providers/chat_formats/ollama_chat.h"

#include "json/record.h"
#include "providers/provider_error.h"
#include "providers/provider_http.h"

using pagora::net::HttpRequest;

namespace pagora::providers {

std::vector<OllamaReqMsg> build_ollama_messages(const std::vector<ProviderMessage>& messages) {
    std::vector<OllamaReqMsg> out;
    out.reserve(messages.size());
    for (const ProviderMessage& message : messages) {
        OllamaReqMsg converted{message.role, message.content, std::nullopt};
        // An engaged but empty list stays engaged here, so it is not treated like a message
        // without tool calls.
        if (message.tool_calls) {
            converted.tool_calls.emplace();
            for (const ProviderToolCall& call : *message.tool_calls) {
                converted.tool_calls->push_back(OllamaToolCall{OllamaFnCall{call.name, call.arguments}});
            }
        }
        out.push_back(std::move(converted));
    }
    return out;
}

JsonValue build_ollama_tools(const std::vector<ToolDefinition>& tools) {
    JsonValue out = JsonValue::array();
    for (const ToolDefinition& tool : tools) {
        out.push_back(JsonValue{
            {"type", "function"},
            {"function", JsonValue{{"name", tool.name}, {"description", tool.description}, {"parameters", tool.parameters}}},
        });
    }
    return out;
}

// Stops at the first user message, so later ones stay as they are, and a list without one is
// unchanged. "Hi" becomes "/no_think", a line feed, then "Hi".
void add_no_think(std::vector<OllamaReqMsg>& messages) {
    for (OllamaReqMsg& message : messages) {
        if (message.role == ProviderRole::user) {
            message.content = "/no_think\n" + message.content;
            return;
        }
    }
}

OllamaChatReq build_ollama_chat_req(const ChatArgs& args, OllamaUse use) {
    OllamaChatReq body;
    body.model = args.model;
    body.messages = build_ollama_messages(args.messages);
    body.stream = use != OllamaUse::one_shot;
    // Thinking is never asked for: on and without tools leaves the server's default.
    if (use == OllamaUse::one_shot && !(args.think && !args.tools)) {
        // Three one-shot cases: thinking wanted without tools skips this block and leaves think
        // unset; tools present gives false and no prefix, even if thinking was wanted; neither
        // gives false plus the prefix.
        body.think = false;
        if (!args.tools) add_no_think(body.messages);
    }
    // A plain stream drops the tools even when the arguments carry them.
    if (args.tools && use != OllamaUse::plain_stream) body.tools = build_ollama_tools(*args.tools);
    body.keep_alive = args.keep_alive;
    body.options = OllamaOptions{Temperature{args.temperature}, args.max_tokens, args.num_ctx};
    return body;
}

HttpRequest build_ollama_request(const std::string& base_url, const OllamaChatReq& body) {
    HttpRequest request = json_post(base_url + "/api/chat", json::dump(json::to_json(body)));
    return with_header(request, "content-type", "application/json");
}

std::optional<std::chrono::milliseconds> ollama_request_timeout(OllamaUse use) {
    using namespace std::chrono_literals;
    // There is no default case, so a new enumerator without its own case would end up with no
    // limit.
    switch (use) {
    case OllamaUse::one_shot: return 300s;
    case OllamaUse::stream_with_tools: return 600s;
    case OllamaUse::plain_stream: break;
    }
    return std::nullopt;
}

HttpRequest ollama_chat_request(const std::string& base_url, const ChatArgs& args, OllamaUse use) {
    HttpRequest request = build_ollama_request(base_url, build_ollama_chat_req(args, use));
    request.timeout = ollama_request_timeout(use);
    return request;
}

ProviderToolCall ollama_tool_call(const OllamaToolCall& call) {
    return ProviderToolCall{new_tool_call_id(), call.function.name, call.function.arguments};
}

ProviderResponse ollama_response(const OllamaChatResp& reply) {
    // Checked first, so a reply holding both an error and a message throws and its message is
    // lost.
    if (reply.error) throw ProviderError::api_error(500, *reply.error);
    ProviderResponse response;
    if (reply.message) {
        response.content = reply.message->content.value_or("");
        response.thinking = reply.message->thinking;
        if (reply.message->tool_calls) {
            for (const OllamaToolCall& call : *reply.message->tool_calls) response.tool_calls.push_back(ollama_tool_call(call));
        }
    }
    // Usage is set even when the reply has neither count; the counts inside are then empty.
    TokenUsage usage;
    usage.prompt_tokens = reply.prompt_eval_count;
    usage.completion_tokens = reply.eval_count;
    response.usage = usage;
    return response;
}

}  // namespace pagora::providers
