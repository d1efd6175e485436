#include "providers/provider_types.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "database/project_layout.h"
#include "json/record.h"

using pagora::db::new_uuid;

namespace pagora::providers {

using json::field;

const json::Enum<ProviderRole>& json_enum(const ProviderRole*) {
    static const json::Enum<ProviderRole> table{"ProviderRole", {
        {ProviderRole::system, "system"},
        {ProviderRole::user, "user"},
        {ProviderRole::assistant, "assistant"},
        {ProviderRole::tool, "tool"},
    }};
    return table;
}

std::string_view role_text(ProviderRole role) { return json_enum(static_cast<const ProviderRole*>(nullptr)).text_of(role); }

ProviderMessage new_provider_message(ProviderRole role, std::string content) {
    ProviderMessage message;
    message.role = role;
    message.content = std::move(content);
    return message;
}

double widen_shortest(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

float nearest_float(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    // Half a unit in the last place above the largest float still rounds down to it.
    constexpr double rounds_to_largest = largest + 0x1p103;
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    double magnitude = std::fabs(value);
    if (magnitude <= largest) return static_cast<float>(value);
    float bound = magnitude < rounds_to_largest ? std::numeric_limits<float>::max() : std::numeric_limits<float>::infinity();
    return value < 0 ? -bound : bound;
}

std::string new_tool_call_id() { return new_uuid(); }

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

const json::Record<ChatArgs>& json_record(const ChatArgs*) {
    static const json::Record<ChatArgs> record = [] {
        json::Field<ChatArgs> temperature;
        temperature.key = "temperature";
        temperature.read_with = [](const json::FieldCore&, void* args, const json::Node& node, json::ReadMode mode) {
            static_cast<ChatArgs*>(args)->temperature = json::Codec<Temperature>::read(node, mode).value;
        };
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

namespace pagora::json {

nlohmann::json Codec<nlohmann::json>::read(const Node& node, ReadMode mode) {
    return nlohmann::json(Codec<Json>::read(node, mode));
}

Json Codec<nlohmann::json>::write(const nlohmann::json& value) { return Json(value); }

providers::Temperature Codec<providers::Temperature>::read(const Node& node, ReadMode mode) {
    if (node.type == Node::Type::string) {
        if (node.text == "NaN") return {std::numeric_limits<float>::quiet_NaN()};
        if (node.text == "Infinity") return {std::numeric_limits<float>::infinity()};
        if (node.text == "-Infinity") return {-std::numeric_limits<float>::infinity()};
    }
    return {providers::nearest_float(Codec<double>::read(node, mode))};
}

Json Codec<providers::Temperature>::write(const providers::Temperature& value) {
    if (!std::isfinite(value.value)) return nullptr;
    return providers::widen_shortest(value.value);
}

}  // namespace pagora::json
