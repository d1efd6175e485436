/*
 * Tables that decide which keys the OpenAI request body carries. build_openai_request serializes
 * an OpenAiChatReq, and the nested messages, tools and tool calls are written through their own
 * overloads. Members marked skip_if_none vanish when unset instead of being sent as null; the
 * others are written each time.
 */
#include "providers/chat_formats/openai_chat.h"
#include "json/record.h"

namespace pagora::providers {

using json::field;

const json::Record<OpenAiReqFnCall>& json_record(const OpenAiReqFnCall*) {
    static const json::Record<OpenAiReqFnCall> record{"OpenAiReqFnCall", {
        field("name", &OpenAiReqFnCall::name),
        field("arguments", &OpenAiReqFnCall::arguments),
    }};
    return record;
}

const json::Record<OpenAiReqToolCall>& json_record(const OpenAiReqToolCall*) {
    // The id written here is the one that a later tool message repeats in its tool_call_id, which
    // is how a result is matched to its call.
    static const json::Record<OpenAiReqToolCall> record{"OpenAiReqToolCall", {
        field("id", &OpenAiReqToolCall::id),
        field("type", &OpenAiReqToolCall::type),
        field("function", &OpenAiReqToolCall::function),
    }};
    return record;
}

const json::Record<OpenAiReqMsg>& json_record(const OpenAiReqMsg*) {
    // Skipping an unset content matters for messages with tool calls, where
    // build_request_messages_with_tools leaves it unset if the text is empty.
    static const json::Record<OpenAiReqMsg> record{"OpenAiReqMsg", {
        field("role", &OpenAiReqMsg::role),
        field("content", &OpenAiReqMsg::content).skip_if_none(),
        field("tool_calls", &OpenAiReqMsg::tool_calls).skip_if_none(),
        field("tool_call_id", &OpenAiReqMsg::tool_call_id).skip_if_none(),
    }};
    return record;
}

const json::Record<OpenAiReqFnSpec>& json_record(const OpenAiReqFnSpec*) {
    static const json::Record<OpenAiReqFnSpec> record{"OpenAiReqFnSpec", {
        field("name", &OpenAiReqFnSpec::name),
        field("description", &OpenAiReqFnSpec::description),
        field("parameters", &OpenAiReqFnSpec::parameters),
    }};
    return record;
}

const json::Record<OpenAiReqTool>& json_record(const OpenAiReqTool*) {
    // Type comes before the nested function object, which holds the name, description and
    // parameter schema.
    static const json::Record<OpenAiReqTool> record{"OpenAiReqTool", {
        field("type", &OpenAiReqTool::type),
        field("function", &OpenAiReqTool::function),
    }};
    return record;
}

const json::Record<OpenAiChatReq>& json_record(const OpenAiChatReq*) {
    // Stream is a plain bool, so false is written too; max_tokens and tools appear only when set.
    static const json::Record<OpenAiChatReq> record{"OpenAiChatReq", {
        field("model", &OpenAiChatReq::model),
        field("messages", &OpenAiChatReq::messages),
        field("temperature", &OpenAiChatReq::temperature),
        field("stream", &OpenAiChatReq::stream),
        field("max_tokens", &OpenAiChatReq::max_tokens).skip_if_none(),
        field("tools", &OpenAiChatReq::tools).skip_if_none(),
    }};
    return record;
}

}  // namespace pagora::providers
