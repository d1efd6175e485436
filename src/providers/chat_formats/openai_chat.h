/// OpenAI's chat completions: the key check, the request body, and the records of whole and error replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record_fwd.h"
#include "providers/provider_error.h"
#include "providers/provider_types.h"
#include "net/http_client.h"

namespace pagora::providers {

struct OpenAiReqFnCall {
    std::string name;
    /// The arguments as compact JSON text.
    std::string arguments;
};

struct OpenAiReqToolCall {
    std::string id;
    std::string type = "function";
    OpenAiReqFnCall function;
};

struct OpenAiReqMsg {
    ProviderRole role = ProviderRole::user;
    std::optional<std::string> content;
    std::optional<std::vector<OpenAiReqToolCall>> tool_calls;
    std::optional<std::string> tool_call_id;
};

struct OpenAiReqFnSpec {
    std::string name;
    std::string description;
    JsonValue parameters;
};

struct OpenAiReqTool {
    std::string type = "function";
    OpenAiReqFnSpec function;
};

/// The body of POST "/v1/chat/completions"; optional keys are left out.
struct OpenAiChatReq {
    std::string model;
    std::vector<OpenAiReqMsg> messages;
    Temperature temperature;
    bool stream = false;
    std::optional<std::uint32_t> max_tokens;
    std::optional<std::vector<OpenAiReqTool>> tools;
};

struct OpenAiRespFnCall {
    std::string name;
    std::string arguments;
};

struct OpenAiRespToolCall {
    std::optional<std::string> id;
    OpenAiRespFnCall function;
};

struct OpenAiRespMsg {
    std::optional<std::string> content;
    std::optional<std::vector<OpenAiRespToolCall>> tool_calls;
};

struct OpenAiChoice {
    std::optional<OpenAiRespMsg> message;
    std::optional<std::string> finish_reason;
};

struct OpenAiUsage {
    std::optional<std::uint64_t> prompt_tokens;
    std::optional<std::uint64_t> completion_tokens;
    std::optional<std::uint64_t> total_tokens;
};

/// A whole reply; only the first choice is used.
struct OpenAiChatResp {
    std::vector<OpenAiChoice> choices;
    std::optional<OpenAiUsage> usage;
};

struct OpenAiErrorBody {
    std::optional<std::string> message;
};

/// The body of a failed request.
struct OpenAiErrorResp {
    std::optional<OpenAiErrorBody> error;
};

const json::Record<OpenAiReqFnCall>& json_record(const OpenAiReqFnCall*);
const json::Record<OpenAiReqToolCall>& json_record(const OpenAiReqToolCall*);
const json::Record<OpenAiReqMsg>& json_record(const OpenAiReqMsg*);
const json::Record<OpenAiReqFnSpec>& json_record(const OpenAiReqFnSpec*);
const json::Record<OpenAiReqTool>& json_record(const OpenAiReqTool*);
const json::Record<OpenAiChatReq>& json_record(const OpenAiChatReq*);
const json::Record<OpenAiRespFnCall>& json_record(const OpenAiRespFnCall*);
const json::Record<OpenAiRespToolCall>& json_record(const OpenAiRespToolCall*);
const json::Record<OpenAiRespMsg>& json_record(const OpenAiRespMsg*);
const json::Record<OpenAiChoice>& json_record(const OpenAiChoice*);
const json::Record<OpenAiUsage>& json_record(const OpenAiUsage*);
const json::Record<OpenAiChatResp>& json_record(const OpenAiChatResp*);
const json::Record<OpenAiErrorBody>& json_record(const OpenAiErrorBody*);
const json::Record<OpenAiErrorResp>& json_record(const OpenAiErrorResp*);

/// Throws `Auth` "OpenAI API key is required. Add it in Settings → AI." for an empty key; a key of
/// blanks passes.
void require_openai_key(const std::string& api_key);

/// One request message per message; content is left out only beside tool calls when it is empty.
std::vector<OpenAiReqMsg> build_request_messages_with_tools(const std::vector<ProviderMessage>& messages);
std::vector<OpenAiReqTool> build_openai_tools(const std::vector<ToolDefinition>& tools);

/// The POST of the body to "{base}/v1/chat/completions" with the key as bearer credential. The
/// streaming call passes no tools.
net::HttpRequest build_openai_request(const std::string& base_url, const std::string& api_key, const std::string& model,
                                 const std::vector<ProviderMessage>& messages,
                                 const std::optional<std::vector<ToolDefinition>>& tools, float temperature,
                                 std::optional<std::uint32_t> max_tokens, bool stream);

/// The message of an error body {"error": {"message"}}, or nothing.
std::optional<std::string> read_openai_error_resp(const std::string& text);
/// The error of a failing status: 401 is `Auth` "Invalid OpenAI API key.", others `ApiError`.
ProviderError openai_status_error(long status, const std::string& body_text);
ProviderResponse openai_response(const OpenAiChatResp& reply);

}  // namespace pagora::providers
