/*
 * Drives the provider layer from commands: one sends a chat with the stored settings and answers
 * with the reply or error plus the log records, the other turns a described error or a bare text
 * into its friendly wording. A described error arrives as an ErrorSpec and becomes a real
 * ProviderError, so it gets the same masking and formatting as a live failure. The streaming
 * command is registered here as well.
 */
#include "json/record_fwd.h"
#include "providers/provider_dev_commands.h"

#include "base/app_error.h"
#include "ipc/command.h"
#include "json/record.h"
#include "providers/friendly_errors.h"
#include "providers/provider_chat.h"
#include "providers/provider_log.h"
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

// The unnamed pointer serves only to select this overload by type; its value is not read. The
// static record is built on the first call and lives on, so the returned reference stays valid.
const json::Record<ErrorSpec>& json_record(const ErrorSpec*) {
    using json::field;
    static const json::Record<ErrorSpec> record{"ErrorSpec", {
        field("kind", &ErrorSpec::kind),
        field("status", &ErrorSpec::status),
        field("text", &ErrorSpec::text),
    }};
    return record;
}

// Kinds match by exact spelling, the same names that provider_error_kind_name gives, so "http" in
// lower case ends in the throw. A missing text counts as empty.
ProviderError error_of(const ErrorSpec& spec) {
    std::string text = spec.text.value_or("");
    if (spec.kind == "Http") return ProviderError::http(text);
    if (spec.kind == "ConnectionFailed") return ProviderError::connection_failed(text);
    if (spec.kind == "ModelNotFound") return ProviderError::model_not_found(text);
    // Without a status the error carries 0 and displays as "API error (0): ...".
    if (spec.kind == "ApiError") return ProviderError::api_error(spec.status.value_or(0), text);
    if (spec.kind == "Parse") return ProviderError::parse(text);
    if (spec.kind == "Auth") return ProviderError::auth(text);
    throw AppError::invalid("Unknown provider error kind: " + spec.kind);
}

json::Json dev_provider_chat(ChatArgs request) {
    Settings settings = load_ai_settings();
    std::optional<ProviderClient> client = build_provider_client(settings);
    json::Json answer = json::Json::object();
    // Must exist before the call below, on the same thread, to collect its records. Coming after
    // the settings and the client, it leaves out what those steps log.
    ProviderLogCapture capture;
    try {
        answer["response"] = json::to_json(provider_chat(client, std::move(request)));
        answer["error"] = nullptr;
    } catch (const ProviderError& error) {
        // Both keys are set on either path, one of them null, so the answer has the same shape for
        // success and failure. Other exception types pass through and fail the command.
        answer["response"] = nullptr;
        answer["error"] = provider_error_json(error);
    }
    answer["log"] = capture.records();
    return answer;
}

std::string dev_friendly_error(const std::optional<ErrorSpec>& error, const std::optional<std::string>& text) {
    // When both arguments are given, the error wins and the text is ignored.
    if (error) return friendly_provider_error(error_of(*error));
    if (text) return friendly_error_text(*text);
    throw AppError::invalid("dev_friendly_error needs \"error\" or \"text\"");
}

}  // namespace

void register_provider_dev_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("dev_provider_chat", RunMode::task, {"request"}, dev_provider_chat));
    register_provider_dev_stream_command(registry);
    registry.add(ipc::command("dev_friendly_error", RunMode::within_call, {"error", "text"},
                              [](std::optional<ErrorSpec> error, std::optional<std::string> text) {
                                  return dev_friendly_error(error, text);
                              }));
}

}  // namespace pagora::providers
