/*
 * Turns provider failures into a sentence for the user, by two routes. A ProviderError is sorted
 * by its kind and, for API errors, by HTTP status and then by words in the message; a text from
 * inside a stream has no status, so words alone decide. Matching is done on a lowercased copy,
 * with one exact-case exception for used-up credits, while quoted text comes from the original.
 * What fits no case is shown behind "AI provider error".
 */
#include "providers/friendly_errors.h"

#include <fmt/format.h>

#include "text/utf8_text.h"

using pagora::text::clip_to_bytes;
using pagora::text::to_lower_unicode;

namespace pagora::providers {

namespace {

constexpr const char* connect_message =
    "Could not connect to the AI provider. Check your internet connection and try again.";
constexpr const char* overloaded_message = "The AI provider is temporarily overloaded. Please try again in a moment.";
constexpr const char* rate_message =
    "Rate limited — the AI provider is asking you to slow down. Please wait a moment and try again.";
constexpr const char* quota_message =
    "You've exceeded your API quota. Please check your provider account balance and top up your credit.";
constexpr const char* usage_message =
    "You've reached your API usage limit. Check your provider account for details, or consider switching to a "
    "different model.";
constexpr const char* usage_short_message =
    "You've reached your API usage limit. Check your provider account for details.";
constexpr const char* billing_message =
    "API billing issue — check your provider account to ensure your payment method is active.";
constexpr const char* auth_message = "Authentication failed — check your API key in Settings.";
constexpr const char* credits_message =
    "Your test credits have been used up! If you enjoyed using Pagora, please leave feedback — or follow our guides "
    "in Settings to set up your own API keys and keep using the AI features.";
constexpr const char* model_load_message =
    "The AI model failed to load — it may be corrupted or only partly downloaded. Try pulling the model again in "
    "Ollama, or switch to a different model in Settings.";

// Compares bytes exactly, so a caller that wants to ignore case must pass lowercased text and a
// lowercase part.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

/// The HTTP client's texts for a server that could not be reached at all (refused, no such host).
bool is_unreachable(std::string_view lower) {
    return contains(lower, "couldn't connect") || contains(lower, "could not connect") ||
           contains(lower, "could not resolve host") || contains(lower, "couldn't resolve host") ||
           contains(lower, "connection refused");
}

bool is_model_load_failure(std::string_view lower) {
    return contains(lower, "mlx runner failed") || contains(lower, "failed to read config");
}

// The limit covers the kept text only and the dots come on top: with a limit of 150 the result has
// at most 153 bytes. Text that fits is returned unchanged, without dots.
std::string clipped(std::string_view text, std::size_t limit) {
    std::string_view head = clip_to_bytes(text, limit);
    if (head.size() == text.size()) return std::string(text);
    return std::string(head) + "...";
}

// Expects lower to be the lowercased form of message: the first is searched, the second is quoted.
// Status 500 with "boom" gives "AI provider error (500): boom".
std::string general_api_error(std::uint16_t status, const std::string& message, std::string_view lower) {
    if (is_model_load_failure(lower)) return model_load_message;
    return fmt::format("AI provider error ({}): {}", status, clipped(message, 150));
}

std::string friendly_api_error(std::uint16_t status, const std::string& message) {
    std::string lower = to_lower_unicode(message);
    switch (status) {
    case 400:
        // One of these words is enough to choose the usage text. Other 400 replies leave the
        // switch and are quoted with their status by general_api_error.
        if (contains(lower, "usage") || contains(lower, "limit") || contains(lower, "billing")) return usage_message;
        break;
    case 401: return auth_message;
    case 402: return billing_message;
    case 403:
        if (contains(lower, "billing") || contains(lower, "payment")) return billing_message;
        break;
    case 429:
        // A 429 can mean a spent quota or merely too many calls at once, and only the wording
        // tells them apart. "You exceeded your current quota" gets the quota text, "Too many
        // requests" falls through to the rate text.
        if (contains(lower, "quota") || contains(lower, "insufficient") || contains(lower, "billing") ||
            contains(lower, "exceeded")) {
            return quota_message;
        }
        return rate_message;
    case 503:
    // For both statuses the message is not looked at, so its wording cannot change the result.
    case 529: return overloaded_message;
    default: break;
    }
    return general_api_error(status, message, lower);
}

}  // namespace


std::string friendly_provider_error(const ProviderError& error) {
    switch (error.kind()) {
    case ProviderError::Kind::http:
        // A server that could not be reached is a failed connection, whatever the client calls it.
        if (is_unreachable(to_lower_unicode(error.text()))) return connect_message;
        return "AI provider error: " + error.display();
    case ProviderError::Kind::parse: return "AI provider error: " + error.display();
    case ProviderError::Kind::connection_failed: return connect_message;
    case ProviderError::Kind::model_not_found:
        // For this kind the text is the model's name, as ollama_chat passes it on a 404, and not a
        // message.
        return fmt::format("Model '{}' not found. Check your model setting or try a different model.", error.text());
    case ProviderError::Kind::auth:
        // Searched without lowercasing, so the phrase must match in its exact case; anything else
        // counts as a rejected key.
        return contains(error.text(), "Credit budget exhausted") ? credits_message : auth_message;
    case ProviderError::Kind::api_error: return friendly_api_error(error.status(), error.text());
    }
    // Reached only for a kind without a case above. The switch has no default, which lets a
    // compiler warn when a new kind is added and not handled.
    return "AI provider error: " + error.display();
}

std::string friendly_error_text(std::string_view text) {
    std::string lower = to_lower_unicode(text);
    // The order decides when a text fits several tests. "Usage rate limit reached" contains usage,
    // rate and limit, and gets the rate text because that test comes before the usage one.
    if (is_model_load_failure(lower)) return model_load_message;
    if (contains(lower, "rate") && contains(lower, "limit")) return rate_message;
    if (contains(lower, "usage") && contains(lower, "limit")) return usage_short_message;
    if (contains(lower, "overloaded") || contains(lower, "capacity")) return overloaded_message;
    if (contains(lower, "connection refused") || contains(lower, "connect error")) return connect_message;
    return "AI provider error: " + clipped(text, 200);
}

}  // namespace pagora::providers
