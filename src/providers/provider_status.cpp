/*
 * Builds the complete status answer for the configured provider in a fixed order: settings,
 * client, health check, model list, message, balance. The health result steers the rest, because
 * models and balance are requested only once it is true. A failed health check becomes text in the
 * message, while a failed model or balance request merely leaves its part empty.
 */
#include "providers/provider_status.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "json/record.h"
#include "settings/settings_file.h"

using pagora::net::HttpError;
using pagora::net::HttpResponse;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::settings::load_ai_settings;

namespace pagora::providers {

const json::Record<ProviderStatus>& json_record(const ProviderStatus*) {
    using json::field;
    static const json::Record<ProviderStatus> record{"ProviderStatus", {
        field("connected", &ProviderStatus::connected),
        field("models", &ProviderStatus::models),
        field("model_details", &ProviderStatus::model_details),
        field("provider_type", &ProviderStatus::provider_type),
        field("message", &ProviderStatus::message),
        field("subscription_balance", &ProviderStatus::subscription_balance),
    }};
    return record;
}

namespace {

// The suffix brings its own leading space and follows only the texts for a credential that is
// present but did not work. A missing credential gives the plain "required" text, and Ollama gets
// its start command.
std::string not_connected_message(const Settings& settings, const std::string& suffix) {
    switch (settings.provider_type) {
    case ProviderType::ollama: return "Ollama not detected. Run: ollama serve";
    case ProviderType::open_ai:
        return settings.openai_api_key.empty() ? "API key required" : "Could not connect. Check your API key." + suffix;
    case ProviderType::anthropic:
        return settings.anthropic_api_key.empty() ? "API key required"
                                                  : "Could not connect. Check your API key." + suffix;
    case ProviderType::subscription:
        return settings.subscription_token.empty() ? "Subscription token required"
                                                   : "Could not connect to subscription service." + suffix;
    case ProviderType::none: break;
    }
    return "AI is disabled";
}

// A transport failure, an error status and an unreadable body all give nullopt, so the caller
// needs no error handling.
std::optional<BalanceApiResp> fetch_balance(const SubscriptionClient& subscription) {
    using namespace std::chrono_literals;
    try {
        HttpResponse response = subscription.client.send(subscription_request(subscription, "/api/tester/balance", 5s));
        if (!response.success()) return std::nullopt;
        return balance_of(json::from_text<BalanceReply>(std::move(response.body)));
    } catch (const HttpError&) {
        return std::nullopt;
    } catch (const json::Error&) {
        return std::nullopt;
    }
}

}  // namespace

ProviderStatus check_provider_status() {
    Settings settings = load_ai_settings();
    ProviderStatus status;
    status.provider_type = settings.provider_type;
    // No client means there is nothing to probe: the answer goes back with connected false and
    // empty lists, before any request is made.
    std::optional<ProviderClient> client = build_provider_client(settings);
    if (!client) {
        status.message = "AI is disabled";
        return status;
    }
    // Logs whether the keys are present, not their values.
    spdlog::info("Checking provider status: {} (has_openai_key={}, has_anthropic_key={})",
                 json_enum(static_cast<const ProviderType*>(nullptr)).text_of(settings.provider_type),
                 !settings.openai_api_key.empty(), !settings.anthropic_api_key.empty());

    // Stays empty when the health check returns false without throwing, so the message then ends
    // without a reason in parentheses.
    std::string suffix;
    try {
        status.connected = health_check(*client);
    } catch (const ProviderError& error) {
        spdlog::warn("Provider health check failed: {}", error.display());
        suffix = fmt::format(" ({})", error.display());
        status.connected = false;
    }
    if (status.connected) {
        try {
            // A failure here does not take back connected. The status then reads as connected with
            // 0 models.
            status.model_details = list_models(*client);
        } catch (const ProviderError&) {
            status.model_details.clear();
        }
    }
    // Derived from the details, so both lists have the same length and order, and an index means
    // the same model in each.
    for (const ModelDetail& detail : status.model_details) status.models.push_back(detail.name);

    std::size_t count = status.models.size();
    // The count decides the plural: 1 gives "1 model available", 0 and 3 give "0 models" and "3
    // models".
    status.message = status.connected ? fmt::format("Connected \u2014 {} model{} available", count, count == 1 ? "" : "s")
                                      : not_connected_message(settings, suffix);
    if (status.connected) {
        // get_if yields null for the other client types, so they skip the balance request.
        if (const auto* subscription = std::get_if<SubscriptionClient>(&*client)) {
            status.subscription_balance = fetch_balance(*subscription);
        }
    }
    return status;
}

}  // namespace pagora::providers
