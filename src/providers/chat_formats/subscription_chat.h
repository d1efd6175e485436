/// The maker's subscription service: the token check, the request body, and the records of whole and
/// error replies.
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

/// One tool call, as sent and as read: the arguments are a JSON value, not text.
struct ProxyToolCall {
    std::string id;
    std::string name;
    JsonValue arguments;
};

struct ProxyMessage {
    ProviderRole role = ProviderRole::user;
    std::string content;
    std::optional<std::vector<ProxyToolCall>> tool_calls;
    std::optional<std::string> tool_call_id;
};

struct ProxyTool {
    std::string name;
    std::string description;
    JsonValue parameters;
};

/// The body of "/api/tester/chat" and "/api/tester/stream"; optional keys are left out.
struct ProxyChatRequest {
    std::vector<ProxyMessage> messages;
    std::string model;
    Temperature temperature;
    std::optional<std::vector<ProxyTool>> tools;
    std::optional<std::uint32_t> max_tokens;
};

struct ProxyUsage {
    std::optional<std::uint64_t> prompt_tokens;
    std::optional<std::uint64_t> completion_tokens;
};

/// A whole reply of "/api/tester/chat".
struct ProxyChatResp {
    std::optional<std::string> content;
    std::optional<std::vector<ProxyToolCall>> tool_calls;
    std::optional<std::string> thinking;
    std::optional<ProxyUsage> usage;
    /// Read and not used.
    std::optional<double> cost_credits;
};

struct ProxyErrorResp {
    std::optional<std::string> error;
};

const json::Record<ProxyToolCall>& json_record(const ProxyToolCall*);
const json::Record<ProxyMessage>& json_record(const ProxyMessage*);
const json::Record<ProxyTool>& json_record(const ProxyTool*);
const json::Record<ProxyChatRequest>& json_record(const ProxyChatRequest*);
const json::Record<ProxyUsage>& json_record(const ProxyUsage*);
const json::Record<ProxyChatResp>& json_record(const ProxyChatResp*);
const json::Record<ProxyErrorResp>& json_record(const ProxyErrorResp*);

/// Throws `Auth` "Subscription token is required. Add it in Settings → AI." for an empty token.
void require_subscription(const std::string& token);

std::vector<ProxyMessage> build_request_messages(const std::vector<ProviderMessage>& messages);

/// The POST of the body to "{base}{path}" with the token in "X-Tester-Token". The stream endpoint
/// passes no tools.
net::HttpRequest build_proxy_request(const std::string& base_url, const char* path, const std::string& token,
                                const std::string& model, const std::vector<ProviderMessage>& messages,
                                const std::optional<std::vector<ToolDefinition>>& tools, float temperature,
                                std::optional<std::uint32_t> max_tokens);

std::optional<std::string> read_proxy_error_resp(const std::string& text);
/// The error of a failing status of the chat endpoint (`streaming` false) or the stream endpoint.
ProviderError subscription_status_error(long status, const std::string& body_text, bool streaming);
ProviderResponse subscription_response(const ProxyChatResp& reply);

}  // namespace pagora::providers
