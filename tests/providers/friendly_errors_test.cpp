/*
 * Checks the sentences shown to users when a provider call fails. One test starts from typed
 * ProviderError values, where kind and HTTP status steer the choice, the other from bare stream
 * error text, where only the words do. Both also check the fallback, which quotes the original
 * message and cuts it when it is too long. The expected sentences are compared whole, so a change
 * of wording has to be made here as well.
 */
#include <gtest/gtest.h>

#include "providers/friendly_errors.h"

using pagora::providers::ProviderError;
using pagora::providers::friendly_error_text;
using pagora::providers::friendly_provider_error;
using pagora::providers::friendly_stream_error;

namespace pagora {
namespace {

// Replaces the message of a connection_failed error entirely; the reason carried by that error
// does not reach the user.
constexpr const char* connect = "Could not connect to the AI provider. Check your internet connection and try again.";
constexpr const char* overloaded = "The AI provider is temporarily overloaded. Please try again in a moment.";
// Chosen for status 429 when the message names neither a quota nor insufficient funds.
constexpr const char* rate = "Rate limited — the AI provider is asking you to slow down. Please wait a moment and try again.";
constexpr const char* quota = "You've exceeded your API quota. Please check your provider account balance and top up your credit.";
// The long form, expected for typed errors. Stream errors get the shorter text below, without the
// hint about switching models.
constexpr const char* usage =
    "You've reached your API usage limit. Check your provider account for details, or consider switching to a different "
    "model.";
constexpr const char* usage_short = "You've reached your API usage limit. Check your provider account for details.";
constexpr const char* billing = "API billing issue — check your provider account to ensure your payment method is active.";
constexpr const char* auth = "Authentication failed — check your API key in Settings.";
// Expected for one exact authentication message. The same sentence in lower case falls back to the
// ordinary authentication text, so this match depends on letter case, unlike the keyword matches
// in the table.
constexpr const char* credits =
    "Your test credits have been used up! If you enjoyed using Pagora, please leave feedback — or follow our guides in "
    "Settings to set up your own API keys and keep using the AI features.";
constexpr const char* model_load =
    "The AI model failed to load — it may be corrupted or only partly downloaded. Try pulling the model again in Ollama, "
    "or switch to a different model in Settings.";

// The status is weighed before the words: "mlx runner failed" means a model that did not load
// under 500, but overload under 503. Within a status the words then decide, so 403 is a billing
// matter when payment is mentioned and a generic error otherwise. For HTTP failures, a refused
// connection or unknown host gets the connection text, while a timeout keeps the generic one.
TEST(FriendlyErrors, ProviderErrorsByCaseAndStatus) {
    // Exactly at the limit: 150 bytes are shown in full, and 151 are cut to 150 with "..." added.
    const std::string ascii150(150, 'x');
    // 149 ASCII bytes and a two-byte character across byte 150.
    std::string split_char(149, 'y');
    // The é fills bytes 149 and 150 counted from zero, so a cut after 150 bytes would leave half
    // of it and invalid UTF-8. The expected text steps back to the 149 letters before it.
    split_char.append("é").append("tail");
    // Keywords match in any letter case, as "QuOtA" and "USAGE" show, yet the message is quoted as
    // it was given: "İNTERNAL" comes back unchanged. An empty message leaves just the prefix with
    // the status.
    const std::pair<ProviderError, std::string> cases[] = {
        {ProviderError::http("timed out"), "AI provider error: HTTP request failed: timed out"},
        {ProviderError::http("Couldn't connect to server: Failed to connect to 127.0.0.1 port 9 after 0 ms: "
                             "Couldn't connect to server (Connection refused)"),
         "Could not connect to the AI provider. Check your internet connection and try again."},
        {ProviderError::http("Could not resolve host: nowhere.invalid"),
         "Could not connect to the AI provider. Check your internet connection and try again."},
        {ProviderError::parse("error decoding response body"),
         "AI provider error: Failed to parse response: error decoding response body"},
        {ProviderError::connection_failed("AI is disabled. Select a provider in Settings → AI."), connect},
        {ProviderError::model_not_found("llama3"), "Model 'llama3' not found. Check your model setting or try a different model."},
        {ProviderError::auth("Credit budget exhausted. Contact Ellory for more credits."), credits},
        {ProviderError::auth("credit budget exhausted. contact ellory for more credits."), auth},
        {ProviderError::auth("Invalid OpenAI API key."), auth},
        {ProviderError::api_error(400, "Monthly USAGE cap"), usage},
        {ProviderError::api_error(400, "rate LIMIT reached"), usage},
        {ProviderError::api_error(400, "Billing hard stop"), usage},
        {ProviderError::api_error(400, "bad request body"), "AI provider error (400): bad request body"},
        {ProviderError::api_error(401, "whatever"), auth},
        {ProviderError::api_error(402, "whatever"), billing},
        {ProviderError::api_error(403, "Payment method declined"), billing},
        {ProviderError::api_error(403, "forbidden region"), "AI provider error (403): forbidden region"},
        {ProviderError::api_error(429, "You exceeded your current QuOtA"), quota},
        {ProviderError::api_error(429, "INSUFFICIENT funds"), quota},
        {ProviderError::api_error(429, "slow down"), rate},
        {ProviderError::api_error(503, "mlx runner failed"), overloaded},
        {ProviderError::api_error(529, "Overloaded"), overloaded},
        {ProviderError::api_error(500, "mlx runner failed: exit status 2"), model_load},
        {ProviderError::api_error(500, "Failed To Read Config of model"), model_load},
        {ProviderError::api_error(500, "İNTERNAL"), "AI provider error (500): İNTERNAL"},
        {ProviderError::api_error(500, ""), "AI provider error (500): "},
        {ProviderError::api_error(500, ascii150), "AI provider error (500): " + ascii150},
        {ProviderError::api_error(500, std::string(151, 'x')), "AI provider error (500): " + ascii150 + "..."},
        {ProviderError::api_error(500, split_char), "AI provider error (500): " + std::string(149, 'y') + "..."},
    };
    // The debug form names the kind and content of the failing row, which the friendly text alone
    // would not, since several errors share one sentence.
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(friendly_provider_error(error), text) << error.debug_form();
    }
}

// The order of the checks is what counts here. "MLX runner failed while rate limited" is a load
// failure because that check comes before the rate check, and "usage limit reached for the rate
// plan" is a rate error because rate comes before usage. With no status to go by, "Rate LIMIT hit"
// means rate limiting, whereas a typed 400 error with similar words means a usage limit.
TEST(FriendlyErrors, StreamErrorTextsByFirstMatch) {
    const std::string ascii300(300, 'q');
    // The limit for stream text is 200 bytes, not 150. The three-byte € starts after 199 letters,
    // so byte 200 falls inside it and the cut moves back to 199.
    std::string split_char(199, 'w');
    split_char.append("€").append("end");
    const std::pair<std::string, std::string> cases[] = {
        {"MLX runner failed while rate limited", model_load},
        {"failed to read config.json", model_load},
        {"Rate LIMIT hit", rate},
        {"usage limit reached for the rate plan", rate},
        {"Usage Limit reached", usage_short},
        {"Server OVERLOADED", overloaded},
        {"no spare capacity", overloaded},
        {"Connection refused (os error 111)", connect},
        {"tcp connect error", connect},
        {"stream ended early", "AI provider error: stream ended early"},
        {"", "AI provider error: "},
        {std::string(200, 'q'), "AI provider error: " + std::string(200, 'q')},
        {ascii300, "AI provider error: " + std::string(200, 'q') + "..."},
        {split_char, "AI provider error: " + std::string(199, 'w') + "..."},
    };
    for (const auto& [text, friendly] : cases) {
        EXPECT_EQ(friendly_error_text(text), friendly) << text;
        // Both functions have to agree on each text, so a change to one that leaves the other
        // behind fails here.
        EXPECT_EQ(friendly_stream_error(text), friendly);
    }
}

}  // namespace
}  // namespace pagora
