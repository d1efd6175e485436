/// The provider-neutral conversation: messages, tool calls and definitions, call arguments and replies.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/nlohmann_json.h"

#include "json/record_fwd.h"

namespace pagora::providers {

/// A JSON value held generically (schemas, tool-call arguments, content blocks): object members are
/// kept, and written, in ascending byte order of their keys.
using JsonValue = nlohmann::json;

/// Who speaks a message; written "system", "user", "assistant" or "tool".
enum class ProviderRole : std::uint8_t { system, user, assistant, tool };

const json::Enum<ProviderRole>& json_enum(const ProviderRole*);
std::string_view role_text(ProviderRole role);

/// One tool call requested by the model.
struct ProviderToolCall {
    std::string id;
    std::string name;
    JsonValue arguments;

    bool operator==(const ProviderToolCall&) const = default;
};

/// One message of a conversation. `tool_calls` is set on an assistant message that asked for tools,
/// `tool_call_id` on a tool message carrying the result of that call.
struct ProviderMessage {
    ProviderRole role = ProviderRole::user;
    std::string content;
    std::optional<std::vector<ProviderToolCall>> tool_calls;
    std::optional<std::string> tool_call_id;

    bool operator==(const ProviderMessage&) const = default;
};

/// A message with that role and text, no tool calls and no tool-call id.
ProviderMessage new_provider_message(ProviderRole role, std::string content);

/// One tool offered to the model.
struct ToolDefinition {
    std::string name;
    std::string description;
    JsonValue parameters;

    bool operator==(const ToolDefinition&) const = default;
};

/// The token counts of one request; any count may be unknown.
struct TokenUsage {
    std::optional<std::uint64_t> prompt_tokens;
    std::optional<std::uint64_t> completion_tokens;
    std::optional<std::uint64_t> total_tokens;
    /// Prompt tokens served from the provider's cache; only when not zero.
    std::optional<std::uint64_t> cache_read_tokens;
    /// Prompt tokens written to the provider's cache; only when not zero.
    std::optional<std::uint64_t> cache_creation_tokens;

    bool operator==(const TokenUsage&) const = default;
};

/// Why an answer was cut short by the reader rather than ended by the model.
enum class CutCause : std::uint8_t {
    size,        ///< a byte bound of the answer
    quiet,       ///< the model stopped sending
    time_limit,  ///< the request's time limit
    let_go,      ///< the page that asked for it went away
};

/// The whole answer of one request.
struct ProviderResponse {
    std::optional<TokenUsage> usage;
    std::string content;
    std::vector<ProviderToolCall> tool_calls;
    std::optional<std::string> thinking;
    /// The answer stopped at the output-token limit, or was cut (see `cut`).
    bool truncated = false;
    /// Set when the reader cut the answer short; the text so far stands.
    std::optional<CutCause> cut;

    bool operator==(const ProviderResponse&) const = default;
};

/// The arguments of one chat request, whole or streamed.
struct ChatArgs {
    std::vector<ProviderMessage> messages;
    std::string model;
    std::optional<std::vector<ToolDefinition>> tools;
    /// Ollama only.
    std::optional<std::string> keep_alive;
    std::optional<std::uint32_t> max_tokens;
    /// Ollama only.
    std::optional<std::uint32_t> num_ctx;
    float temperature = 0;
    /// Whether an Ollama model may think; off asks it not to.
    bool think = false;
    /// When set, abandons the request (and a stream's transfer) soon after it turns true. Not part of
    /// the request's JSON.
    std::shared_ptr<const std::atomic<bool>> cancel;
};

/// The name the chat pipeline and the feature code know the arguments by.
using ProviderRequest = ChatArgs;

/// A 32-bit temperature as request bodies carry it: the shortest decimal text that reads back as the
/// same float ("0.1", "1.0"), null when not finite. Read from JSON as a number, or as "NaN",
/// "Infinity" or "-Infinity".
struct Temperature {
    float value = 0;
};

/// The float as the double whose shortest text is the float's own shortest text.
double widen_shortest(float value);
/// The 32-bit float nearest to the double; beyond the float range an infinity of the same sign.
float nearest_float(double value);

const json::Record<ProviderToolCall>& json_record(const ProviderToolCall*);
const json::Record<ProviderMessage>& json_record(const ProviderMessage*);
const json::Record<ToolDefinition>& json_record(const ToolDefinition*);
const json::Record<TokenUsage>& json_record(const TokenUsage*);
const json::Record<ProviderResponse>& json_record(const ProviderResponse*);
const json::Record<ChatArgs>& json_record(const ChatArgs*);

/// A new random version-4 UUID, 36 lower-case characters with hyphens.
std::string new_tool_call_id();

}  // namespace pagora::providers

namespace pagora::json {

/// Generic values: read as parsed (a repeated key keeps its last value), written in key order.
template <>
struct Codec<nlohmann::json> {
    static constexpr const char* expected = "any valid JSON value";
    static nlohmann::json read(const Node& node, ReadMode mode);
    static Json write(const nlohmann::json& value);
};

template <>
struct Codec<providers::Temperature> {
    static constexpr const char* expected = "f32";
    static providers::Temperature read(const Node& node, ReadMode mode);
    static Json write(const providers::Temperature& value);
};

}  // namespace pagora::json
