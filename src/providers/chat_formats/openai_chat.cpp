/*
 * Builds chat completion requests for OpenAI and converts whole replies and error bodies into the
 * provider-neutral types. Outgoing messages and tools are first copied into request structs, which
 * are then serialized and given the credential and content type. Tool arguments change form on the
 * way: they are JSON text on the wire but JSON values in ProviderToolCall, so arguments_text and
 * openai_response convert in opposite directions.
 */
#include "providers/chat_formats/openai_chat.h"

#include "json/nlohmann_json.h"
#include "json/record.h"
#include "providers/provider_http.h"

using pagora::net::HttpRequest;

namespace pagora::providers {

void require_openai_key(const std::string& api_key) {
    if (api_key.empty()) throw ProviderError::auth("OpenAI API key is required. Add it in Settings → AI.");
}

namespace {

std::string arguments_text(const JsonValue& arguments) {
    try {
        return json::dump(json::Json(arguments));
    } catch (const std::exception&) {
        // Arguments that cannot be converted or dumped go out as an empty object, so one bad call
        // does not stop the whole request from being built.
        return "{}";
    }
}

}  // namespace

std::vector<OpenAiReqMsg> build_request_messages_with_tools(const std::vector<ProviderMessage>& messages) {
    std::vector<OpenAiReqMsg> out;
    out.reserve(messages.size());
    for (const ProviderMessage& message : messages) {
        OpenAiReqMsg converted;
        converted.role = message.role;
        if (message.tool_calls) {
            converted.tool_calls.emplace();
            for (const ProviderToolCall& call : *message.tool_calls) {
                converted.tool_calls->push_back(
                    OpenAiReqToolCall{call.id, "function", OpenAiReqFnCall{call.name, arguments_text(call.arguments)}});
            }
            // Empty content beside tool calls leaves the optional unset, so no content key is
            // sent; a message without tool calls and with empty content still sends an empty
            // string.
            if (!message.content.empty()) converted.content = message.content;
        } else {
            converted.content = message.content;
        }
        converted.tool_call_id = message.tool_call_id;
        out.push_back(std::move(converted));
    }
    return out;
}

std::vector<OpenAiReqTool> build_openai_tools(const std::vector<ToolDefinition>& tools) {
    std::vector<OpenAiReqTool> out;
    out.reserve(tools.size());
    for (const ToolDefinition& tool : tools) {
        out.push_back(OpenAiReqTool{"function", OpenAiReqFnSpec{tool.name, tool.description, tool.parameters}});
    }
    return out;
}

HttpRequest build_openai_request(const std::string& base_url, const std::string& api_key, const std::string& model,
                                 const std::vector<ProviderMessage>& messages,
                                 const std::optional<std::vector<ToolDefinition>>& tools, float temperature,
                                 std::optional<std::uint32_t> max_tokens, bool stream) {
    OpenAiChatReq body;
    body.model = model;
    body.messages = build_request_messages_with_tools(messages);
    body.temperature = Temperature{temperature};
    body.stream = stream;
    body.max_tokens = max_tokens;
    // Tests whether a list was given, not whether it has entries: an empty list still sets
    // body.tools.
    if (tools) body.tools = build_openai_tools(*tools);
    HttpRequest request = json_post(base_url + "/v1/chat/completions", json::dump(json::to_json(body)));
    with_bearer_auth(request, api_key);
    return with_header(request, "content-type", "application/json");
}

std::optional<std::string> read_openai_error_resp(const std::string& text) {
    auto reply = read_error_reply<OpenAiErrorResp>(text);
    // An unreadable body and a body without an error object both end here; an error object without
    // a message also yields nothing, through the return below.
    if (!reply || !reply->error) return std::nullopt;
    return reply->error->message;
}

ProviderError openai_status_error(long status, const std::string& body_text) {
    if (status == 401) return ProviderError::auth("Invalid OpenAI API key.");
    // Falls back to the raw body when no message can be read: a 500 with the plain text "oops"
    // reports "oops".
    return ProviderError::api_error(static_cast<std::uint16_t>(status),
                                    read_openai_error_resp(body_text).value_or(body_text));
}

ProviderResponse openai_response(const OpenAiChatResp& reply) {
    ProviderResponse response;
    // A reply without choices is no error; it gives a response with no tool calls and truncated
    // left at its default.
    if (!reply.choices.empty()) {
        const OpenAiChoice& choice = reply.choices.front();
        if (choice.message) {
            response.content = choice.message->content.value_or("");
            if (choice.message->tool_calls) {
                for (const OpenAiRespToolCall& call : *choice.message->tool_calls) {
                    JsonValue arguments = json::parse_sorted_or_discarded(call.function.arguments);
                    // Text that is not valid JSON, such as a lone "{", becomes null, so the call
                    // is kept with its name and id rather than dropped.
                    if (arguments.is_discarded()) arguments = nullptr;
                    response.tool_calls.push_back(
                        ProviderToolCall{call.id ? *call.id : new_tool_call_id(), call.function.name, std::move(arguments)});
                }
            }
        }
        // "length" is the finish reason for a reply cut off by the token limit. A missing reason
        // compares unequal and gives false.
        response.truncated = choice.finish_reason == "length";
    }
    if (reply.usage) {
        // Total tokens are taken as reported, not added up here; without a usage object,
        // response.usage is not assigned.
        response.usage = TokenUsage{reply.usage->prompt_tokens, reply.usage->completion_tokens, reply.usage->total_tokens,
                                    std::nullopt, std::nullopt};
    }
    return response;
}

}  // namespace pagora::providers
