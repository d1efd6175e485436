/*
 * Turns provider messages into the system blocks and turns of a Messages API request, and turns
 * replies, usage counts and failures back into the provider types. The conversation is built
 * first; the caller puts it into an AnthropicChatReq, which is then serialised into the POST.
 * Nothing is kept between calls apart from one constant JSON value.
 */
#include "providers/chat_formats/anthropic_chat.h"

#include <fmt/format.h>

#include "json/record.h"
#include "providers/provider_http.h"
#include "providers/provider_log.h"

using pagora::net::HttpRequest;

namespace pagora::providers {

// Tests only for emptiness; a wrong key shows up later, as the 401 that anthropic_status_error
// handles.
void require_anthropic_key(const std::string& api_key) {
    if (api_key.empty()) throw ProviderError::auth("Anthropic API key is required. Add it in Settings → AI.");
}

namespace {

// Built on first use and shared by the system and conversation marks; assigning it to a block
// copies it.
const JsonValue& cache_mark() {
    static const JsonValue mark{{"type", "ephemeral"}};
    return mark;
}

JsonValue text_block(const std::string& text) { return JsonValue{{"type", "text"}, {"text", text}}; }

JsonValue cached_text_block(const std::string& text) {
    JsonValue block = text_block(text);
    block["cache_control"] = cache_mark();
    return block;
}

// Joins the texts with blank lines and splits at the first marker, which is itself dropped: "A",
// marker, "B" gives a cached block "A" and an unmarked block "B".
JsonValue system_blocks(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (index > 0) joined += "\n\n";
        joined += texts[index];
    }
    JsonValue blocks = JsonValue::array();
    std::string_view marker = anthropic_dynamic_marker;
    // The search runs on the joined text, so a marker in an early system message also keeps every
    // later one out of the cached block.
    std::size_t at = joined.find(marker);
    if (at == std::string::npos) {
        blocks.push_back(cached_text_block(joined));
        return blocks;
    }
    blocks.push_back(cached_text_block(joined.substr(0, at)));
    std::string rest = joined.substr(at + marker.size());
    if (!rest.empty()) blocks.push_back(text_block(rest));
    return blocks;
}

/// Marks the user message before the last one (or the only one), so the conversation up to it is cached.
void mark_conversation(std::vector<AnthropicReqMsg>& messages) {
    // One pass keeps the two latest user positions. Tool results count as well, since they carry
    // the role "user": with user messages at 0, 2 and 4, the mark goes on 2.
    std::optional<std::size_t> last;
    std::optional<std::size_t> before_last;
    for (std::size_t index = 0; index < messages.size(); ++index) {
        if (messages[index].role != "user") continue;
        before_last = last;
        last = index;
    }
    if (!last) return;
    JsonValue& content = messages[before_last ? *before_last : *last].content;
    // A plain string has no place for a mark, so it becomes an array of one marked text block. An
    // array is marked on its last block, which may be a tool_result.
    if (content.is_string()) {
        content = JsonValue::array({cached_text_block(content.get<std::string>())});
    } else if (content.is_array() && !content.empty() && content.back().is_object()) {
        content.back()["cache_control"] = cache_mark();
    }
}

}  // namespace

AnthropicConversation build_anthropic_request(const std::vector<ProviderMessage>& messages) {
    AnthropicConversation out;
    std::vector<std::string> system_texts;
    for (const ProviderMessage& message : messages) {
        switch (message.role) {
        // System messages are collected wherever they stand, in order, and do not appear among the
        // turns.
        case ProviderRole::system: system_texts.push_back(message.content); break;
        case ProviderRole::user: out.messages.push_back({"user", message.content}); break;
        case ProviderRole::assistant:
            if (!message.tool_calls) {
                out.messages.push_back({"assistant", message.content});
            } else {
                JsonValue blocks = JsonValue::array();
                // A message that only calls tools gets no text block, just its tool_use blocks.
                if (!message.content.empty()) blocks.push_back(text_block(message.content));
                for (const ProviderToolCall& call : *message.tool_calls) {
                    blocks.push_back(
                        JsonValue{{"type", "tool_use"}, {"id", call.id}, {"name", call.name}, {"input", call.arguments}});
                }
                out.messages.push_back({"assistant", std::move(blocks)});
            }
            break;
        case ProviderRole::tool:
            // Each tool result becomes a user message of its own, tied to its call by tool_use_id.
            out.messages.push_back({"user", JsonValue::array({JsonValue{{"type", "tool_result"},
                                                                         {"tool_use_id", message.tool_call_id.value_or("")},
                                                                         {"content", message.content}}})});
            break;
        }
    }
    if (!system_texts.empty()) out.system = system_blocks(system_texts);
    // Has to follow the loop: which user message is second to last is known only when all have
    // been added.
    mark_conversation(out.messages);
    return out;
}

HttpRequest build_anthropic_http_request(const std::string& base_url, const std::string& api_key,
                                         const AnthropicChatReq& body) {
    // The path is appended as it stands, so a base_url ending in a slash would give a double
    // slash.
    HttpRequest request = json_post(base_url + "/v1/messages", json::dump(json::to_json(body)));
    with_credential(request, "x-api-key", api_key);
    with_header(request, "anthropic-version", "2023-06-01");
    return with_header(request, "content-type", "application/json");
}

// Gives nullopt when the text does not read as an error reply, when it has no error object, or
// when that object has no message.
std::optional<std::string> read_anthropic_error_resp(const std::string& text) {
    auto reply = read_error_reply<AnthropicErrorResp>(text);
    if (!reply || !reply->error) return std::nullopt;
    return reply->error->message;
}

ProviderError anthropic_status_error(long status, const std::string& body_text) {
    if (status == 401) return ProviderError::auth("Invalid Anthropic API key.");
    // A body without a readable message is passed on whole, so the server's text still reaches the
    // caller.
    return ProviderError::api_error(static_cast<std::uint16_t>(status),
                                    read_anthropic_error_resp(body_text).value_or(body_text));
}

TokenUsage anthropic_usage(const AnthropicUsage& usage) {
    std::uint64_t read = usage.cache_read_input_tokens.value_or(0);
    std::uint64_t write = usage.cache_creation_input_tokens.value_or(0);
    std::uint64_t uncached = usage.input_tokens.value_or(0);
    if (read != 0 || write != 0) {
        log_provider("app_lib::providers::anthropic", spdlog::level::info,
                     fmt::format("Anthropic cache: read={} write={} uncached={}", read, write, uncached));
    }
    TokenUsage out;
    // The three input counts are added up, as input_tokens leaves out cached tokens: 10 uncached,
    // 100 read and 20 written make 130 prompt tokens, and 5 output tokens bring the total to 135.
    out.prompt_tokens = uncached + read + write;
    out.completion_tokens = usage.output_tokens;
    out.total_tokens = *out.prompt_tokens + usage.output_tokens.value_or(0);
    // A zero count leaves the field unset, just as a missing one does.
    if (read != 0) out.cache_read_tokens = read;
    if (write != 0) out.cache_creation_tokens = write;
    return out;
}

// Text blocks are joined with no separator and tool calls keep their order; blocks of other types,
// or lacking the needed fields, are skipped.
ProviderResponse anthropic_response(const AnthropicChatResp& reply) {
    ProviderResponse response;
    for (const AnthropicContentBlock& block : reply.content) {
        if (block.type == "text" && block.text) {
            response.content += *block.text;
        } else if (block.type == "tool_use" && block.name && block.input) {
            // A call without an id gets a new one, so that a later tool result can refer to it.
            response.tool_calls.push_back(ProviderToolCall{block.id ? *block.id : new_tool_call_id(), *block.name, *block.input});
        }
    }
    // A missing stop_reason compares unequal and so counts as not truncated.
    response.truncated = reply.stop_reason == "max_tokens";
    if (reply.usage) response.usage = anthropic_usage(*reply.usage);
    return response;
}

}  // namespace pagora::providers
