/*
 * Ties the members of the subscription service's reply structs to their JSON names, so that a
 * reply body can be decoded into them. The pointer argument only selects the overload and is never
 * read, so null will do. Each table is a function-local static: it is built on the first call,
 * even when threads race for it, and handed out by reference afterwards.
 */
#include "providers/chat_formats/subscription_chat.h"
#include "json/record.h"

namespace pagora::providers {

using json::field;

const json::Record<ProxyUsage>& json_record(const ProxyUsage*) {
    static const json::Record<ProxyUsage> record{"ProxyUsage", {
        field("prompt_tokens", &ProxyUsage::prompt_tokens),
        field("completion_tokens", &ProxyUsage::completion_tokens),
    }};
    return record;
}

const json::Record<ProxyChatResp>& json_record(const ProxyChatResp*) {
    static const json::Record<ProxyChatResp> record{"ProxyChatResp", {
        field("content", &ProxyChatResp::content),
        field("tool_calls", &ProxyChatResp::tool_calls),
        field("thinking", &ProxyChatResp::thinking),
        field("usage", &ProxyChatResp::usage),
        field("cost_credits", &ProxyChatResp::cost_credits),
    }};
    return record;
}

const json::Record<ProxyErrorResp>& json_record(const ProxyErrorResp*) {
    static const json::Record<ProxyErrorResp> record{"ProxyErrorResp", {field("error", &ProxyErrorResp::error)}};
    return record;
}

}  // namespace pagora::providers
