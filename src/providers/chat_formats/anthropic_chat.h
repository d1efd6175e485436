/// Anthropic's messages API: the key check, system blocks and cache marks, the request body, and the
/// records of whole and error replies.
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

/// Text after this marker in the joined system text stays out of the cached system block.
inline constexpr const char* anthropic_dynamic_marker = "\n\n---\n\n---DYNAMIC---\n\n---\n\n";
/// The output limit of a one-shot call that names none.
inline constexpr std::uint32_t anthropic_default_max_tokens = 16384;

struct AnthropicReqMsg {
    std::string role;
    /// A string, or an array of content blocks.
    JsonValue content;
};

struct AnthropicReqTool {
    std::string name;
    std::string description;
    JsonValue input_schema;
};

/// The body of POST "/v1/messages"; optional keys are left out.
struct AnthropicChatReq {
    std::string model;
    std::uint32_t max_tokens = anthropic_default_max_tokens;
    std::optional<JsonValue> system;
    std::vector<AnthropicReqMsg> messages;
    Temperature temperature;
    std::optional<bool> stream;
    std::optional<std::vector<AnthropicReqTool>> tools;
};

struct AnthropicContentBlock {
    std::string type;
    std::optional<std::string> text;
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<JsonValue> input;
};

struct AnthropicUsage {
    std::optional<std::uint64_t> input_tokens;
    std::optional<std::uint64_t> output_tokens;
    std::optional<std::uint64_t> cache_creation_input_tokens;
    std::optional<std::uint64_t> cache_read_input_tokens;
};

/// A whole reply.
struct AnthropicChatResp {
    std::vector<AnthropicContentBlock> content;
    std::optional<std::string> stop_reason;
    std::optional<AnthropicUsage> usage;
};

struct AnthropicErrorBody {
    std::optional<std::string> message;
};

struct AnthropicErrorResp {
    std::optional<AnthropicErrorBody> error;
};

const json::Record<AnthropicReqMsg>& json_record(const AnthropicReqMsg*);
const json::Record<AnthropicReqTool>& json_record(const AnthropicReqTool*);
const json::Record<AnthropicChatReq>& json_record(const AnthropicChatReq*);
const json::Record<AnthropicContentBlock>& json_record(const AnthropicContentBlock*);
const json::Record<AnthropicUsage>& json_record(const AnthropicUsage*);
const json::Record<AnthropicChatResp>& json_record(const AnthropicChatResp*);
const json::Record<AnthropicErrorBody>& json_record(const AnthropicErrorBody*);
const json::Record<AnthropicErrorResp>& json_record(const AnthropicErrorResp*);

/// Throws `Auth` "Anthropic API key is required. Add it in Settings → AI." for an empty key.
void require_anthropic_key(const std::string& api_key);

/// The system blocks (none without system messages) and the conversation, with both cache marks.
struct AnthropicConversation {
    std::optional<JsonValue> system;
    std::vector<AnthropicReqMsg> messages;
};
AnthropicConversation build_anthropic_request(const std::vector<ProviderMessage>& messages);

/// The POST of the body to "{base}/v1/messages" with "x-api-key", "anthropic-version" and
/// "content-type", in that order.
net::HttpRequest build_anthropic_http_request(const std::string& base_url, const std::string& api_key,
                                         const AnthropicChatReq& body);

std::optional<std::string> read_anthropic_error_resp(const std::string& text);
/// The error of a failing status: 401 is `Auth` "Invalid Anthropic API key.", others `ApiError`.
ProviderError anthropic_status_error(long status, const std::string& body_text);
/// The usage of a reply's counts; logs the cache line when anything was read from or written to the cache.
TokenUsage anthropic_usage(const AnthropicUsage& usage);
ProviderResponse anthropic_response(const AnthropicChatResp& reply);

}  // namespace pagora::providers
