/*
 * Ties the members of the request and reply structs to their JSON keys, one table per struct. The
 * unnamed pointer parameter is never read; its type alone selects the overload. Each table is a
 * local static, built on the first call and handed out by reference from then on, so the
 * references stay valid while the program runs.
 */
#include "providers/chat_formats/anthropic_chat.h"
#include "json/record.h"

namespace pagora::providers {

using json::field;

// The content is raw JSON, so a plain string and the block array that mark_conversation may put in
// its place both go through this one field.
const json::Record<AnthropicReqMsg>& json_record(const AnthropicReqMsg*) {
    static const json::Record<AnthropicReqMsg> record{"AnthropicReqMsg", {
        field("role", &AnthropicReqMsg::role),
        field("content", &AnthropicReqMsg::content),
    }};
    return record;
}

const json::Record<AnthropicReqTool>& json_record(const AnthropicReqTool*) {
    static const json::Record<AnthropicReqTool> record{"AnthropicReqTool", {
        field("name", &AnthropicReqTool::name),
        field("description", &AnthropicReqTool::description),
        field("input_schema", &AnthropicReqTool::input_schema),
    }};
    return record;
}

// The keys marked skip_if_none are left out when unset, so a request without system messages or
// tools carries no such key. A new optional key needs the same mark to be left out.
const json::Record<AnthropicChatReq>& json_record(const AnthropicChatReq*) {
    static const json::Record<AnthropicChatReq> record{"AnthropicChatReq", {
        field("model", &AnthropicChatReq::model),
        field("max_tokens", &AnthropicChatReq::max_tokens),
        field("system", &AnthropicChatReq::system).skip_if_none(),
        field("messages", &AnthropicChatReq::messages),
        field("temperature", &AnthropicChatReq::temperature),
        field("stream", &AnthropicChatReq::stream).skip_if_none(),
        field("tools", &AnthropicChatReq::tools).skip_if_none(),
    }};
    return record;
}

// One table serves each kind of block; anthropic_response checks the type and the fields that kind
// needs before using them.
const json::Record<AnthropicContentBlock>& json_record(const AnthropicContentBlock*) {
    static const json::Record<AnthropicContentBlock> record{"AnthropicContentBlock", {
        field("type", &AnthropicContentBlock::type),
        field("text", &AnthropicContentBlock::text),
        field("id", &AnthropicContentBlock::id),
        field("name", &AnthropicContentBlock::name),
        field("input", &AnthropicContentBlock::input),
    }};
    return record;
}

// The key strings are the API's own names, so renaming a member must leave them unchanged.
const json::Record<AnthropicUsage>& json_record(const AnthropicUsage*) {
    static const json::Record<AnthropicUsage> record{"AnthropicUsage", {
        field("input_tokens", &AnthropicUsage::input_tokens),
        field("output_tokens", &AnthropicUsage::output_tokens),
        field("cache_creation_input_tokens", &AnthropicUsage::cache_creation_input_tokens),
        field("cache_read_input_tokens", &AnthropicUsage::cache_read_input_tokens),
    }};
    return record;
}

const json::Record<AnthropicChatResp>& json_record(const AnthropicChatResp*) {
    static const json::Record<AnthropicChatResp> record{"AnthropicChatResp", {
        field("content", &AnthropicChatResp::content),
        field("stop_reason", &AnthropicChatResp::stop_reason),
        field("usage", &AnthropicChatResp::usage),
    }};
    return record;
}

const json::Record<AnthropicErrorBody>& json_record(const AnthropicErrorBody*) {
    static const json::Record<AnthropicErrorBody> record{"AnthropicErrorBody", {
        field("message", &AnthropicErrorBody::message),
    }};
    return record;
}

// The message sits one level down, under "error", which is why read_anthropic_error_resp checks
// the outer object before reaching for it.
const json::Record<AnthropicErrorResp>& json_record(const AnthropicErrorResp*) {
    static const json::Record<AnthropicErrorResp> record{"AnthropicErrorResp", {field("error", &AnthropicErrorResp::error)}};
    return record;
}

}  // namespace pagora::providers
