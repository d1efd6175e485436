/*
 * Implements the helpers behind the conversation types: role names, plain messages, tool-call ids
 * and the conversion of temperatures between float and JSON. The Temperature codec reads through
 * nearest_float and writes through widen_shortest, so a finite float survives a round trip with
 * short text.
 */
#include "providers/provider_types.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "database/project_layout.h"
#include "json/record.h"

using pagora::db::new_uuid;

namespace pagora::providers {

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

// Goes through decimal text: 0.1f prints as "0.1", which reads back as the double 0.1, whereas a
// direct cast gives 0.10000000149011612.
double widen_shortest(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    char buffer[32];
    // to_chars writes no terminator, but strtod needs one. The shortest text of a float is far
    // below 32 characters, which leaves room for it.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

// Casting an out-of-range double to float is undefined, so the range is tested first: 1e39 gives
// infinity and -1e39 negative infinity.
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

}  // namespace pagora::providers

namespace pagora::json {

nlohmann::json Codec<nlohmann::json>::read(const Node& node, ReadMode mode) {
    return nlohmann::json(Codec<Json>::read(node, mode));
}

Json Codec<nlohmann::json>::write(const nlohmann::json& value) { return Json(value); }

providers::Temperature Codec<providers::Temperature>::read(const Node& node, ReadMode mode) {
    // Only these three exact spellings are handled here; other strings go on to the double codec.
    if (node.type == Node::Type::string) {
        if (node.text == "NaN") return {std::numeric_limits<float>::quiet_NaN()};
        if (node.text == "Infinity") return {std::numeric_limits<float>::infinity()};
        if (node.text == "-Infinity") return {-std::numeric_limits<float>::infinity()};
    }
    return {providers::nearest_float(Codec<double>::read(node, mode))};
}

Json Codec<providers::Temperature>::write(const providers::Temperature& value) {
    // JSON has no number for NaN or the infinities.
    if (!std::isfinite(value.value)) return nullptr;
    return providers::widen_shortest(value.value);
}

}  // namespace pagora::json
