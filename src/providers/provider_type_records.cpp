/*
 * Defines how the conversation types map to JSON, with one table per type that pairs each key with
 * a member. The json_record overloads are told apart by their pointer parameter, whose value is
 * not used. Each table is a function-local static, built on first use and then shared, so callers
 * may hold on to the reference. A member that is missing from its table stays out of the JSON, so
 * a new member needs an entry here to be carried.
 */
#include "providers/provider_types.h"
#include "json/record.h"

namespace pagora::providers {

using json::field;

const json::Record<ProviderToolCall>& json_record(const ProviderToolCall*) {
    static const json::Record<ProviderToolCall> record{"ProviderToolCall", {
        field("id", &ProviderToolCall::id),
        field("name", &ProviderToolCall::name),
        field("arguments", &ProviderToolCall::arguments),
    }};
    return record;
}

const json::Record<ProviderMessage>& json_record(const ProviderMessage*) {
    static const json::Record<ProviderMessage> record{"ProviderMessage", {
        field("role", &ProviderMessage::role),
        field("content", &ProviderMessage::content),
        field("tool_calls", &ProviderMessage::tool_calls),
        field("tool_call_id", &ProviderMessage::tool_call_id),
    }};
    return record;
}

// `parameters` is a JsonValue, a type with its own json::Codec specialisation, so a schema of any
// shape fits without a record.
const json::Record<ToolDefinition>& json_record(const ToolDefinition*) {
    static const json::Record<ToolDefinition> record{"ToolDefinition", {
        field("name", &ToolDefinition::name),
        field("description", &ToolDefinition::description),
        field("parameters", &ToolDefinition::parameters),
    }};
    return record;
}

const json::Record<TokenUsage>& json_record(const TokenUsage*) {
    static const json::Record<TokenUsage> record{"TokenUsage", {
        field("prompt_tokens", &TokenUsage::prompt_tokens),
        field("completion_tokens", &TokenUsage::completion_tokens),
        field("total_tokens", &TokenUsage::total_tokens),
        field("cache_read_tokens", &TokenUsage::cache_read_tokens),
        field("cache_creation_tokens", &TokenUsage::cache_creation_tokens),
    }};
    return record;
}

// `cut` has no entry, so the JSON tells that an answer was truncated but not which cause cut it.
const json::Record<ProviderResponse>& json_record(const ProviderResponse*) {
    static const json::Record<ProviderResponse> record{"ProviderResponse", {
        field("usage", &ProviderResponse::usage),
        field("content", &ProviderResponse::content),
        field("tool_calls", &ProviderResponse::tool_calls),
        field("thinking", &ProviderResponse::thinking),
        field("truncated", &ProviderResponse::truncated),
    }};
    return record;
}

// The table comes from a lambda called on the spot, because the temperature entry takes several
// statements to set up while the static must be initialised in one expression.
const json::Record<ChatArgs>& json_record(const ChatArgs*) {
    static const json::Record<ChatArgs> record = [] {
        json::Field<ChatArgs> temperature;
        temperature.key = "temperature";
        // The member is a plain float, so the entry goes through the Temperature codec by hand.
        // The void pointer must point to a ChatArgs, as the cast does not check it.
        temperature.read_with = [](const json::FieldCore&, void* args, const json::Node& node, json::ReadMode mode) {
            static_cast<ChatArgs*>(args)->temperature = json::Codec<Temperature>::read(node, mode).value;
        };
        // Wrapping the float in Temperature makes 0.1f come out as 0.1 and not as
        // 0.10000000149011612.
        temperature.write_with = [](const json::FieldCore&, const void* args) {
            return json::Codec<Temperature>::write(Temperature{static_cast<const ChatArgs*>(args)->temperature});
        };
        return json::Record<ChatArgs>{"ChatArgs", {
            field("messages", &ChatArgs::messages),
            field("model", &ChatArgs::model),
            field("tools", &ChatArgs::tools),
            field("keep_alive", &ChatArgs::keep_alive),
            field("max_tokens", &ChatArgs::max_tokens),
            field("num_ctx", &ChatArgs::num_ctx),
            std::move(temperature),
            field("think", &ChatArgs::think).defaulted(),
        }};
    }();
    return record;
}

}  // namespace pagora::providers
