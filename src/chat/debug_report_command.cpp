/*
 * Registers the command that posts a debug report to the feedback service. The stored credentials
 * are read first, because debug_report_body has to cut them out of the payload before
 * feedback_service_post wraps it in a request. A transport failure and an unsuccessful response
 * both reach the caller as an AppError, each with its own text.
 */
#include "chat/feedback.h"

#include <chrono>

#include "base/app_error.h"
#include "ipc/command.h"
#include "json/nlohmann_json.h"
#include "net/http_client.h"
#include "settings/settings_file.h"

using pagora::net::HttpClient;
using pagora::net::HttpError;
using pagora::net::HttpResponse;
using pagora::settings::Settings;
using pagora::settings::load_ai_settings;

namespace pagora::chat {

using namespace std::chrono_literals;

void register_debug_report_command(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("send_debug_report", RunMode::task, {"payload"}, [](const json::Json& payload) {
        std::vector<std::string> credentials;
        try {
            Settings settings = load_ai_settings();
            credentials = {settings.openai_api_key, settings.anthropic_api_key, settings.subscription_token};
        } catch (const std::exception&) {
            // Without readable settings there is no stored credential to find.
        }
        HttpResponse response;
        try {
            HttpClient client;
            response = client.send(feedback_service_post("/api/ai-debug-report", debug_report_body(payload, credentials), 30s));
        } catch (const HttpError& error) {
            throw AppError::invalid(fmt::format("Failed to send report: {}", error.what()));
        }
        // An answer that arrived can still be a refusal, so the status is checked apart from
        // HttpError. The service's own text goes into the message, as in "Server returned 503:
        // busy".
        if (!response.success()) {
            throw AppError::invalid(fmt::format("Server returned {}: {}", response.status, response.body));
        }
    }));
}

}  // namespace pagora::chat
