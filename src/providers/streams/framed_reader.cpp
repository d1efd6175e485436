/*
 * Extracts the provider's own error text from a payload, which the shared reader keeps so that a
 * stream with nothing readable can end with it.
 */
#include "providers/streams/framed_reader.h"

#include "json/nlohmann_json.h"
#include "providers/provider_types.h"

namespace pagora::providers {

std::optional<std::string> stream_error_message(std::string_view text) {
    try {
        JsonValue value = json::parse_sorted(text);
        if (!value.is_object() || !value.contains("error")) return std::nullopt;
        const JsonValue& error = value["error"];
        if (error.is_string()) return error.get<std::string>();
        // On a const value operator[] requires the key to exist, so contains() has to come first.
        if (error.is_object() && error.contains("message") && error["message"].is_string()) {
            return error["message"].get<std::string>();
        }
    } catch (const JsonValue::exception&) {
        // Not JSON at all: no message to show.
    }
    return std::nullopt;
}

}  // namespace pagora::providers
