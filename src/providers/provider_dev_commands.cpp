#include "json/record_fwd.h"
#include "providers/provider_dev_commands.h"

#include <chrono>
#include <thread>

#include "base/app_error.h"
#include "ipc/channel.h"
#include "ipc/command.h"
#include "json/record.h"
#include "providers/friendly_errors.h"
#include "providers/provider_chat.h"
#include "providers/provider_log.h"
#include "providers/streams/provider_stream.h"
#include "settings/settings_file.h"

using pagora::settings::Settings;
using pagora::settings::load_ai_settings;

namespace pagora::providers {

namespace {

/// The error that dev_friendly_error turns into the author's text.
struct ErrorSpec {
    std::string kind;
    std::optional<std::uint16_t> status;
    std::optional<std::string> text;
};

const json::Record<ErrorSpec>& json_record(const ErrorSpec*) {
    using json::field;
    static const json::Record<ErrorSpec> record{"ErrorSpec", {
        field("kind", &ErrorSpec::kind),
        field("status", &ErrorSpec::status),
        field("text", &ErrorSpec::text),
    }};
    return record;
}

ProviderError error_of(const ErrorSpec& spec) {
    std::string text = spec.text.value_or("");
    if (spec.kind == "Http") return ProviderError::http(text);
    if (spec.kind == "ConnectionFailed") return ProviderError::connection_failed(text);
    if (spec.kind == "ModelNotFound") return ProviderError::model_not_found(text);
    if (spec.kind == "ApiError") return ProviderError::api_error(spec.status.value_or(0), text);
    if (spec.kind == "Parse") return ProviderError::parse(text);
    if (spec.kind == "Auth") return ProviderError::auth(text);
    throw AppError::invalid("Unknown provider error kind: " + spec.kind);
}

json::Json dev_provider_chat(ChatArgs request) {
    Settings settings = load_ai_settings();
    std::optional<ProviderClient> client = build_provider_client(settings);
    json::Json answer = json::Json::object();
    ProviderLogCapture capture;
    try {
        answer["response"] = json::to_json(provider_chat(client, std::move(request)));
        answer["error"] = nullptr;
    } catch (const ProviderError& error) {
        answer["response"] = nullptr;
        answer["error"] = provider_error_json(error);
    }
    answer["log"] = capture.records();
    return answer;
}

json::Json stream_event_json(const ProviderStreamEvent& event) {
    json::Json out = json::Json::object();
    switch (event.kind) {
    case ProviderStreamEvent::Kind::token: out["type"] = "token"; out["data"] = event.text; break;
    case ProviderStreamEvent::Kind::thinking: out["type"] = "thinking"; out["data"] = event.text; break;
    case ProviderStreamEvent::Kind::done:
        out["type"] = "done";
        out["data"] = event.usage ? json::Json(json::to_json(*event.usage)) : json::Json(nullptr);
        break;
    case ProviderStreamEvent::Kind::error:
        out["type"] = "error";
        out["data"] = {{"text", event.text}, {"friendly", friendly_error_text(event.text)}};
        break;
    }
    return out;
}

/// Runs one streaming call with the stored settings and relays its events; after `stop_after` events it
/// drops its receivers, as a cancelling caller does, and holds `hold_ms` before answering.
json::Json dev_provider_stream(ChatArgs request, std::optional<bool> with_tools, std::optional<std::uint64_t> stop_after,
                               std::optional<std::uint64_t> hold_ms, std::optional<std::uint64_t> pause_ms,
                               std::optional<bool> quiet, ipc::Channel on_event) {
    Settings settings = load_ai_settings();
    std::optional<ProviderClient> client = build_provider_client(settings);
    json::Json answer = json::Json::object();
    std::optional<StreamEventReceiver> events;
    std::optional<ResponseOneshotReceiver> response;
    try {
        if (with_tools.value_or(false)) {
            StreamHandle handle = stream_chat_with_tools(client, std::move(request));
            events = std::move(handle.events);
            response = std::move(handle.response);
        } else {
            events = stream_chat(client, std::move(request));
        }
        answer["error"] = nullptr;
    } catch (const ProviderError& error) {
        answer["error"] = provider_error_json(error);
    }
    if (pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(*pause_ms));
    std::uint64_t count = 0;
    std::uint64_t text_bytes = 0;
    bool dropped = false;
    if (events) {
        while (!(stop_after && count >= *stop_after)) {
            std::optional<ProviderStreamEvent> event = recv_stream_event(*events);
            if (!event) break;
            ++count;
            if (event->kind == ProviderStreamEvent::Kind::token) text_bytes += event->text.size();
            if (!quiet.value_or(false)) on_event.send(stream_event_json(*event));
        }
        if (stop_after && count >= *stop_after) {
            auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            on_event.send_event("dropped", {{"at_ms", now.count()}});
            events.reset();
            response.reset();
            dropped = true;
        }
    }
    answer["response"] = nullptr;
    if (response && !dropped) {
        if (std::optional<ProviderResponse> whole = response->wait()) answer["response"] = json::to_json(*whole);
    }
    if (dropped && hold_ms) std::this_thread::sleep_for(std::chrono::milliseconds(*hold_ms));
    answer["events"] = count;
    answer["text_bytes"] = text_bytes;
    return answer;
}

std::string dev_friendly_error(const std::optional<ErrorSpec>& error, const std::optional<std::string>& text) {
    if (error) return friendly_provider_error(error_of(*error));
    if (text) return friendly_error_text(*text);
    throw AppError::invalid("dev_friendly_error needs \"error\" or \"text\"");
}

}  // namespace

const char* provider_error_kind_name(ProviderError::Kind kind) {
    switch (kind) {
    case ProviderError::Kind::http: return "Http";
    case ProviderError::Kind::connection_failed: return "ConnectionFailed";
    case ProviderError::Kind::model_not_found: return "ModelNotFound";
    case ProviderError::Kind::api_error: return "ApiError";
    case ProviderError::Kind::parse: return "Parse";
    case ProviderError::Kind::auth: return "Auth";
    }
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

void register_provider_dev_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("dev_provider_chat", RunMode::task, {"request"}, dev_provider_chat));
    registry.add(ipc::command("dev_provider_stream", RunMode::task,
                              {"request", "withTools", "stopAfter", "holdMs", "pauseMs", "quiet", "onEvent"},
                              dev_provider_stream));
    registry.add(ipc::command("dev_friendly_error", RunMode::within_call, {"error", "text"},
                              [](std::optional<ErrorSpec> error, std::optional<std::string> text) {
                                  return dev_friendly_error(error, text);
                              }));
}

}  // namespace pagora::providers
