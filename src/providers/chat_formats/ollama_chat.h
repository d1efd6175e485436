/// Ollama's chat endpoint: the request body, the thinking rule, and the records of a whole reply.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record_fwd.h"
#include "providers/provider_types.h"
#include "net/http_client.h"

namespace pagora::providers {

struct OllamaFnCall {
    std::string name;
    JsonValue arguments;
};

struct OllamaToolCall {
    OllamaFnCall function;
};

struct OllamaReqMsg {
    ProviderRole role = ProviderRole::user;
    std::string content;
    std::optional<std::vector<OllamaToolCall>> tool_calls;
};

struct OllamaOptions {
    Temperature temperature;
    std::optional<std::uint32_t> num_predict;
    std::optional<std::uint32_t> num_ctx;
};

/// The body of POST "/api/chat"; optional keys are left out.
struct OllamaChatReq {
    std::string model;
    std::vector<OllamaReqMsg> messages;
    bool stream = false;
    OllamaOptions options;
    std::optional<JsonValue> tools;
    std::optional<std::string> keep_alive;
    std::optional<bool> think;
};

struct OllamaRespMsg {
    std::optional<std::string> content;
    std::optional<std::string> thinking;
    std::optional<std::vector<OllamaToolCall>> tool_calls;
};

/// A whole reply of "/api/chat".
struct OllamaChatResp {
    std::optional<OllamaRespMsg> message;
    bool done = false;
    std::optional<std::string> error;
    std::optional<std::uint64_t> prompt_eval_count;
    std::optional<std::uint64_t> eval_count;
};

const json::Record<OllamaFnCall>& json_record(const OllamaFnCall*);
const json::Record<OllamaToolCall>& json_record(const OllamaToolCall*);
const json::Record<OllamaReqMsg>& json_record(const OllamaReqMsg*);
const json::Record<OllamaOptions>& json_record(const OllamaOptions*);
const json::Record<OllamaChatReq>& json_record(const OllamaChatReq*);
const json::Record<OllamaRespMsg>& json_record(const OllamaRespMsg*);
const json::Record<OllamaChatResp>& json_record(const OllamaChatResp*);

/// The three ways a chat request reaches Ollama; they differ in "stream", "tools" and "think".
enum class OllamaUse : std::uint8_t { one_shot, plain_stream, stream_with_tools };

/// One request message per message, in order; tool-call ids and tool_call_id are not sent.
std::vector<OllamaReqMsg> build_ollama_messages(const std::vector<ProviderMessage>& messages);
/// The "tools" array: {"function": {"description", "name", "parameters"}, "type": "function"} each.
JsonValue build_ollama_tools(const std::vector<ToolDefinition>& tools);
/// Puts "/no_think" and a line feed before the content of the first "user" message.
void add_no_think(std::vector<OllamaReqMsg>& messages);

/// The body for one use of the arguments, with the thinking rule of the one-shot call.
OllamaChatReq build_ollama_chat_req(const ChatArgs& args, OllamaUse use);
/// The POST of the body to "{base}/api/chat", with its content type.
net::HttpRequest build_ollama_request(const std::string& base_url, const OllamaChatReq& body);
/// The request's own time limit on top of the client's: 300 seconds one-shot, 600 seconds for a
/// stream with tools, none for a plain stream.
std::optional<std::chrono::milliseconds> ollama_request_timeout(OllamaUse use);
/// The whole request of one use: body, address, content type and time limit.
net::HttpRequest ollama_chat_request(const std::string& base_url, const ChatArgs& args, OllamaUse use);

/// A reply tool call, under a fresh id.
ProviderToolCall ollama_tool_call(const OllamaToolCall& call);
/// The response of a whole reply; a reply carrying "error" is `ApiError` 500.
ProviderResponse ollama_response(const OllamaChatResp& reply);

}  // namespace pagora::providers
