/*
 * Describes the JSON of a chat request to the subscription service: the request itself and the
 * messages, tools and tool calls it is made of. Each string is the name on the wire, so renaming a
 * C++ member leaves the request alone while editing a string changes what is sent.
 */
#include "providers/chat_formats/subscription_chat.h"
#include "json/record.h"

namespace pagora::providers {

using json::field;

const json::Record<ProxyToolCall>& json_record(const ProxyToolCall*) {
    static const json::Record<ProxyToolCall> record{"ProxyToolCall", {
        field("id", &ProxyToolCall::id),
        field("name", &ProxyToolCall::name),
        field("arguments", &ProxyToolCall::arguments),
    }};
    return record;
}

const json::Record<ProxyMessage>& json_record(const ProxyMessage*) {
    // A plain text message carries just role and content; the two tool members are left out when
    // they hold nothing.
    static const json::Record<ProxyMessage> record{"ProxyMessage", {
        field("role", &ProxyMessage::role),
        field("content", &ProxyMessage::content),
        field("tool_calls", &ProxyMessage::tool_calls).skip_if_none(),
        field("tool_call_id", &ProxyMessage::tool_call_id).skip_if_none(),
    }};
    return record;
}

const json::Record<ProxyTool>& json_record(const ProxyTool*) {
    static const json::Record<ProxyTool> record{"ProxyTool", {
        field("name", &ProxyTool::name),
        field("description", &ProxyTool::description),
        field("parameters", &ProxyTool::parameters),
    }};
    return record;
}

const json::Record<ProxyChatRequest>& json_record(const ProxyChatRequest*) {
    // With no tools and no token limit the object has three members: messages, model and
    // temperature.
    static const json::Record<ProxyChatRequest> record{"ProxyChatRequest", {
        field("messages", &ProxyChatRequest::messages),
        field("model", &ProxyChatRequest::model),
        field("temperature", &ProxyChatRequest::temperature),
        field("tools", &ProxyChatRequest::tools).skip_if_none(),
        field("max_tokens", &ProxyChatRequest::max_tokens).skip_if_none(),
    }};
    return record;
}

}  // namespace pagora::providers
