/*
 * Tables that tie the members of OpenAI's reply and error structs to their JSON keys. They nest as
 * the reply does: a response holds choices, a choice holds a message, and a message holds tool
 * calls, each with its own json_record overload. Each table is a function-local static, built on
 * the first call and shared by later ones.
 */
#include "providers/chat_formats/openai_chat.h"
#include "json/record.h"

namespace pagora::providers {

using json::field;

const json::Record<OpenAiRespFnCall>& json_record(const OpenAiRespFnCall*) {
    // Here arguments is a string member holding JSON text; openai_response parses it into a value
    // later.
    static const json::Record<OpenAiRespFnCall> record{"OpenAiRespFnCall", {
        field("name", &OpenAiRespFnCall::name),
        field("arguments", &OpenAiRespFnCall::arguments),
    }};
    return record;
}

const json::Record<OpenAiRespToolCall>& json_record(const OpenAiRespToolCall*) {
    // The id is optional in the struct, and openai_response makes up a new one when it is absent.
    static const json::Record<OpenAiRespToolCall> record{"OpenAiRespToolCall", {
        field("id", &OpenAiRespToolCall::id),
        field("function", &OpenAiRespToolCall::function),
    }};
    return record;
}

const json::Record<OpenAiRespMsg>& json_record(const OpenAiRespMsg*) {
    static const json::Record<OpenAiRespMsg> record{"OpenAiRespMsg", {
        field("content", &OpenAiRespMsg::content),
        field("tool_calls", &OpenAiRespMsg::tool_calls),
    }};
    return record;
}

const json::Record<OpenAiChoice>& json_record(const OpenAiChoice*) {
    // The finish reason sits on the choice, beside the message, so it can be read even when the
    // message is missing.
    static const json::Record<OpenAiChoice> record{"OpenAiChoice", {
        field("message", &OpenAiChoice::message),
        field("finish_reason", &OpenAiChoice::finish_reason),
    }};
    return record;
}

const json::Record<OpenAiUsage>& json_record(const OpenAiUsage*) {
    static const json::Record<OpenAiUsage> record{"OpenAiUsage", {
        field("prompt_tokens", &OpenAiUsage::prompt_tokens),
        field("completion_tokens", &OpenAiUsage::completion_tokens),
        field("total_tokens", &OpenAiUsage::total_tokens),
    }};
    return record;
}

const json::Record<OpenAiChatResp>& json_record(const OpenAiChatResp*) {
    // Choices is a plain vector while usage is optional, so only usage can tell absent from empty.
    static const json::Record<OpenAiChatResp> record{"OpenAiChatResp", {
        field("choices", &OpenAiChatResp::choices),
        field("usage", &OpenAiChatResp::usage),
    }};
    return record;
}

const json::Record<OpenAiErrorBody>& json_record(const OpenAiErrorBody*) {
    static const json::Record<OpenAiErrorBody> record{"OpenAiErrorBody", {field("message", &OpenAiErrorBody::message)}};
    return record;
}

const json::Record<OpenAiErrorResp>& json_record(const OpenAiErrorResp*) {
    // The outer object of an error body; its message sits one level down, in OpenAiErrorBody.
    static const json::Record<OpenAiErrorResp> record{"OpenAiErrorResp", {field("error", &OpenAiErrorResp::error)}};
    return record;
}

}  // namespace pagora::providers
