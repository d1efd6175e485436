/*
 * Converts provider errors and stream events into the JSON that the dev commands hand back. An
 * error is shown in its kind name, display line, debug form and friendly text side by side; a
 * stream event becomes a "type" with its "data". The switches have no default branch, so a new
 * kind needs its own case here.
 */
#include "providers/provider_dev_commands.h"

#include "json/record.h"
#include "providers/friendly_errors.h"
#include "providers/streams/stream_events.h"

namespace pagora::providers {

const char* provider_error_kind_name(ProviderError::Kind kind) {
    switch (kind) {
    case ProviderError::Kind::http: return "Http";
    case ProviderError::Kind::connection_failed: return "ConnectionFailed";
    case ProviderError::Kind::model_not_found: return "ModelNotFound";
    case ProviderError::Kind::api_error: return "ApiError";
    case ProviderError::Kind::parse: return "Parse";
    case ProviderError::Kind::auth: return "Auth";
    }
    // A value outside the enumerators yields an empty name rather than a null pointer.
    return "";
}

json::Json provider_error_json(const ProviderError& error) {
    json::Json out = json::Json::object();
    out["kind"] = provider_error_kind_name(error.kind());
    out["display"] = error.display();
    out["debug"] = error.debug_form();
    out["friendly"] = friendly_provider_error(error);
    return out;
}

json::Json stream_event_json(const ProviderStreamEvent& event) {
    json::Json out = json::Json::object();
    switch (event.kind) {
    case ProviderStreamEvent::Kind::token: out["type"] = "token"; out["data"] = event.text; break;
    case ProviderStreamEvent::Kind::thinking: out["type"] = "thinking"; out["data"] = event.text; break;
    case ProviderStreamEvent::Kind::done:
        out["type"] = "done";
        // A stream may finish without usage figures; "data" is then null, so the key is still
        // present.
        out["data"] = event.usage ? json::Json(json::to_json(*event.usage)) : json::Json(nullptr);
        break;
    case ProviderStreamEvent::Kind::error:
        out["type"] = "error";
        // Carries the text as it came beside its friendly wording, so the two can be compared.
        out["data"] = {{"text", event.text}, {"friendly", friendly_error_text(event.text)}};
        break;
    }
    return out;
}

}  // namespace pagora::providers
