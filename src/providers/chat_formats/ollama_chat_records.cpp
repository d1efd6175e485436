/*
 * Tables that tie the members of the Ollama request and reply structs to their JSON keys. The
 * serializer finds a struct's table through the json_record overload for its type, so nested
 * structs such as messages and tool calls need their own overload too. The unnamed pointer
 * parameter only selects the overload and is never read.
 */
#include "providers/chat_formats/ollama_chat.h"
#include "json/record.h"

namespace pagora::providers {

using json::field;

const json::Record<OllamaFnCall>& json_record(const OllamaFnCall*) {
    // Static, so the table is built once, on the first call, and the returned reference stays
    // valid afterwards.
    static const json::Record<OllamaFnCall> record{"OllamaFnCall", {
        field("name", &OllamaFnCall::name),
        field("arguments", &OllamaFnCall::arguments),
    }};
    return record;
}

const json::Record<OllamaToolCall>& json_record(const OllamaToolCall*) {
    // One table covers both directions, since request messages and reply messages hold the same
    // OllamaToolCall type.
    static const json::Record<OllamaToolCall> record{"OllamaToolCall", {field("function", &OllamaToolCall::function)}};
    return record;
}

const json::Record<OllamaReqMsg>& json_record(const OllamaReqMsg*) {
    // Role and content have no skip rule, so an empty content is still a written key.
    static const json::Record<OllamaReqMsg> record{"OllamaReqMsg", {
        field("role", &OllamaReqMsg::role),
        field("content", &OllamaReqMsg::content),
        field("tool_calls", &OllamaReqMsg::tool_calls).skip_if_none(),
    }};
    return record;
}

const json::Record<OllamaOptions>& json_record(const OllamaOptions*) {
    // Temperature is written each time, while an unset limit leaves its key out.
    static const json::Record<OllamaOptions> record{"OllamaOptions", {
        field("temperature", &OllamaOptions::temperature),
        field("num_predict", &OllamaOptions::num_predict).skip_if_none(),
        field("num_ctx", &OllamaOptions::num_ctx).skip_if_none(),
    }};
    return record;
}

const json::Record<OllamaChatReq>& json_record(const OllamaChatReq*) {
    // For think, unset and false differ: unset drops the key, while false is written out and
    // reaches the server.
    static const json::Record<OllamaChatReq> record{"OllamaChatReq", {
        field("model", &OllamaChatReq::model),
        field("messages", &OllamaChatReq::messages),
        field("stream", &OllamaChatReq::stream),
        field("options", &OllamaChatReq::options),
        field("tools", &OllamaChatReq::tools).skip_if_none(),
        field("keep_alive", &OllamaChatReq::keep_alive).skip_if_none(),
        field("think", &OllamaChatReq::think).skip_if_none(),
    }};
    return record;
}

const json::Record<OllamaRespMsg>& json_record(const OllamaRespMsg*) {
    static const json::Record<OllamaRespMsg> record{"OllamaRespMsg", {
        field("content", &OllamaRespMsg::content),
        field("thinking", &OllamaRespMsg::thinking),
        field("tool_calls", &OllamaRespMsg::tool_calls),
    }};
    return record;
}

const json::Record<OllamaChatResp>& json_record(const OllamaChatResp*) {
    // The two counts become prompt_tokens and completion_tokens in ollama_response.
    static const json::Record<OllamaChatResp> record{"OllamaChatResp", {
        field("message", &OllamaChatResp::message),
        field("done", &OllamaChatResp::done),
        field("error", &OllamaChatResp::error),
        field("prompt_eval_count", &OllamaChatResp::prompt_eval_count),
        field("eval_count", &OllamaChatResp::eval_count),
    }};
    return record;
}

}  // namespace pagora::providers
