/*
 * Checks how a failed chat is reported: the kind of error, its display text, and the sentence
 * shown to the author. Failures come from statuses sent by a local server, from clients refused
 * before they connect, from an address where nothing answers, and from a reply that breaks off. In
 * each case provider_chat must throw a ProviderError, and the friendly text is worked out from
 * that error afterwards. A call that returns normally is recorded as a failure.
 */
#include <gtest/gtest.h>

#include "provider_fixture.h"
#include "providers/friendly_errors.h"

using pagora::net::HttpClient;
using pagora::providers::ChatArgs;
using pagora::providers::OpenAiClient;
using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::SubscriptionClient;
using pagora::providers::friendly_provider_error;
using pagora::providers::provider_chat;
using pagora::providers::provider_error_json;

namespace pagora {
namespace {

using testing::ProviderServer;

// Shared by all providers: a 401 gives this sentence whatever the provider's own body says, and so
// does a missing key.
constexpr const char* auth_text = "Authentication failed — check your API key in Settings.";
constexpr const char* overloaded_text = "The AI provider is temporarily overloaded. Please try again in a moment.";
constexpr const char* rate_text =
    "Rate limited — the AI provider is asking you to slow down. Please wait a moment and try again.";
// Used for a 429 whose message speaks of quota, in place of the rate text above, and for the
// subscription service's 429.
constexpr const char* quota_text =
    "You've exceeded your API quota. Please check your provider account balance and top up your credit.";
constexpr const char* billing_text =
    "API billing issue — check your provider account to ensure your payment method is active.";
// Belongs to the subscription service's 402 alone; a 402 from OpenAI or Anthropic gives the
// billing text.
constexpr const char* credits_text =
    "Your test credits have been used up! If you enjoyed using Pagora, please leave feedback — or follow our guides "
    "in Settings to set up your own API keys and keep using the AI features.";

// One failing reply and the three fields that provider_error_json must give for it.
struct StatusCase {
    const char* provider;
    int status;
    const char* body;
    // The error kind by its name in the JSON. It is finer than the friendly text: Ollama's 401 is
    // an ApiError and the others' an Auth, yet all end in the same sentence.
    const char* kind;
    const char* display;
    const char* friendly;
};

TEST(ChatErrors, FailingStatusesGiveTheirErrorsAndTheAuthorsText) {
    // The source of the display text differs by provider. Ollama's shows the raw body. OpenAI's
    // and Anthropic's take error.message and fall back to the whole body when there is none, as
    // with the lone code 7 or the HTML page; the subscription service takes the error string or
    // else the raw body. Fixed texts replace the body for a 401 from the three that need a
    // credential, for the subscription service's 402 and 429, and for Ollama's 404, which names
    // the model m from the request.
    const StatusCase cases[] = {
        {"ollama", 401, R"({"error":"unauthorized"})", "ApiError", R"(API error (401): {"error":"unauthorized"})", auth_text},
        {"ollama", 404, R"({"error":"something else entirely"})", "ModelNotFound", "Model not found: m",
         "Model 'm' not found. Check your model setting or try a different model."},
        {"ollama", 429, R"({"error":"too many requests"})", "ApiError", R"(API error (429): {"error":"too many requests"})",
         rate_text},
        {"ollama", 500, R"({"error":"mlx runner failed: bad weights"})", "ApiError",
         R"(API error (500): {"error":"mlx runner failed: bad weights"})",
         "The AI model failed to load — it may be corrupted or only partly downloaded. Try pulling the model again in "
         "Ollama, or switch to a different model in Settings."},
        {"ollama", 503, "busy", "ApiError", "API error (503): busy", overloaded_text},

        {"openai", 401, R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})", "Auth",
         "Authentication failed: Invalid OpenAI API key.", auth_text},
        {"openai", 402, R"({"error":{"message":"Payment required"}})", "ApiError", "API error (402): Payment required",
         billing_text},
        {"openai", 404, R"({"error":{"message":"The model `m` does not exist","code":"model_not_found"}})", "ApiError",
         "API error (404): The model `m` does not exist", "AI provider error (404): The model `m` does not exist"},
        {"openai", 429, R"({"error":{"message":"You exceeded your current QUOTA","type":"insufficient_quota"}})", "ApiError",
         "API error (429): You exceeded your current QUOTA", quota_text},
        {"openai", 429, R"({"error":{"message":"Slow down"}})", "ApiError", "API error (429): Slow down", rate_text},
        {"openai", 500, "<html>oops</html>", "ApiError", "API error (500): <html>oops</html>",
         "AI provider error (500): <html>oops</html>"},
        {"openai", 400, R"({"error":{"code":7}})", "ApiError", R"(API error (400): {"error":{"code":7}})",
         R"(AI provider error (400): {"error":{"code":7}})"},
        {"openai", 503, R"({"error":{"message":"Service unavailable"}})", "ApiError", "API error (503): Service unavailable",
         overloaded_text},

        {"anthropic", 401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})", "Auth",
         "Authentication failed: Invalid Anthropic API key.", auth_text},
        {"anthropic", 402, R"({"type":"error","error":{"type":"billing_error","message":"Your credit balance is too low"}})",
         "ApiError", "API error (402): Your credit balance is too low", billing_text},
        {"anthropic", 404, R"({"type":"error","error":{"type":"not_found_error","message":"model: m"}})", "ApiError",
         "API error (404): model: m", "AI provider error (404): model: m"},
        {"anthropic", 429, R"({"type":"error","error":{"type":"rate_limit_error","message":"Too many requests"}})",
         "ApiError", "API error (429): Too many requests", rate_text},
        {"anthropic", 500, "Internal error", "ApiError", "API error (500): Internal error",
         "AI provider error (500): Internal error"},
        {"anthropic", 503, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", "ApiError",
         "API error (503): Overloaded", overloaded_text},

        {"subscription", 401, R"({"error":"bad token"})", "Auth",
         "Authentication failed: Invalid subscription token. Check Settings → AI.", auth_text},
        {"subscription", 402, R"({"error":"no credit"})", "Auth",
         "Authentication failed: Credit budget exhausted. Contact Ellory for more credits.", credits_text},
        {"subscription", 404, "", "ApiError", "API error (404): ", "AI provider error (404): "},
        {"subscription", 429, R"({"error":"slow"})", "ApiError", "API error (429): Rate limit exceeded. Please wait a moment.",
         quota_text},
        {"subscription", 500, R"({"error":"upstream failed"})", "ApiError", "API error (500): upstream failed",
         "AI provider error (500): upstream failed"},
        {"subscription", 503, "Service Unavailable", "ApiError", "API error (503): Service Unavailable", overloaded_text},
    };
    ProviderServer peer;
    for (const StatusCase& entry : cases) {
        SCOPED_TRACE(std::string(entry.provider) + " " + std::to_string(entry.status));
        peer.answer(entry.status, entry.body);
        try {
            provider_chat(peer.client(entry.provider), testing::user_says("Hi"));
            ADD_FAILURE() << "no error";
        } catch (const ProviderError& error) {
            json::Json shown = provider_error_json(error);
            EXPECT_EQ(shown["kind"], entry.kind);
            EXPECT_EQ(shown["display"], entry.display);
            EXPECT_EQ(shown["friendly"], entry.friendly);
        }
    }
}

TEST(ChatErrors, RefusedBeforeAnyConnection) {
    struct RefusalCase {
        const char* provider;
        std::string key;
        std::string model;
        const char* display;
        const char* friendly;
    };
    // The Anthropic row has neither key nor model and still reports the key, so a missing key
    // takes precedence. The row named none stands for no chosen provider, and it gets the
    // connection sentence although nothing was dialled.
    const RefusalCase cases[] = {
        {"openai", "", "m", "Authentication failed: OpenAI API key is required. Add it in Settings → AI.", auth_text},
        {"anthropic", "", "", "Authentication failed: Anthropic API key is required. Add it in Settings → AI.", auth_text},
        {"subscription", "", "m", "Authentication failed: Subscription token is required. Add it in Settings → AI.",
         auth_text},
        {"none", "", "m", "Connection failed: AI is disabled. Select a provider in Settings → AI.",
         "Could not connect to the AI provider. Check your internet connection and try again."},
    };
    ProviderServer peer;
    for (const RefusalCase& entry : cases) {
        SCOPED_TRACE(entry.provider);
        ChatArgs args = testing::user_says("Hi");
        args.model = entry.model;
        try {
            provider_chat(peer.client(entry.provider, entry.key), args);
            ADD_FAILURE() << "no error";
        } catch (const ProviderError& error) {
            EXPECT_EQ(error.display(), entry.display);
            EXPECT_EQ(friendly_provider_error(error), entry.friendly);
        }
    }
    // One check after the loop is enough, as the server keeps its requests across the rows.
    EXPECT_TRUE(peer.server.raw_requests().empty());
}

TEST(ChatErrors, NoConnectionIsAnHttpError) {
    std::optional<ProviderClient> client = OpenAiClient{testing::dead_base_url(), testing::test_key, HttpClient()};
    try {
        provider_chat(client, testing::user_says("Hi"));
        ADD_FAILURE() << "no error";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error.kind(), ProviderError::Kind::http);
        // Only the start is fixed, since the rest can vary with the cause of the failure.
        EXPECT_TRUE(error.display().starts_with("HTTP request failed: ")) << error.display();
        // The author is told the provider could not be reached, not the client's words.
        EXPECT_EQ(friendly_provider_error(error),
                  "Could not connect to the AI provider. Check your internet connection and try again.");
        // The key belongs to the request that failed, so it must not show up in the error.
        EXPECT_EQ(error.display().find(testing::test_key), std::string::npos);
    }
}

}  // namespace
}  // namespace pagora

namespace pagora {
namespace {

// Runs the same broken reply twice, first under status 200 and then under 500, because the two
// treat an unreadable body differently.
TEST(ChatErrors, ABodyThatBreaksOff) {
    testing::LoopbackServer server;
    int status = 200;
    // The status is captured by reference, so changing it later alters the next answer without a
    // new route.
    server.post("/api/tester/chat", [&status](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        // Promises 100 bytes, sends 10, then drops the connection.
        response.set_content_provider(100, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
            // These 10 bytes are the opening brace and the quoted word content, an unfinished
            // document in any case; returning false gives up the other 90.
            sink.write("{\"content\"", 10);
            return false;
        });
    });
    std::optional<ProviderClient> client = SubscriptionClient{server.start(), testing::test_key, HttpClient()};
    try {
        provider_chat(client, testing::user_says("Hi"));
        ADD_FAILURE() << "read";
    } catch (const ProviderError& error) {
        // Under a success status the body is needed, so losing it is a parse error and not a
        // connection error.
        EXPECT_EQ(error.kind(), ProviderError::Kind::parse);
        EXPECT_NE(error.text(), "error decoding response body");
        EXPECT_FALSE(error.text().empty());
    }
    // A failing status keeps its meaning; the unread body counts as empty.
    status = 500;
    try {
        provider_chat(client, testing::user_says("Hi"));
        ADD_FAILURE() << "read";
    } catch (const ProviderError& error) {
        // Nothing follows the colon and space, as in the subscription row above with an empty 404
        // body.
        EXPECT_EQ(error.display(), "API error (500): ");
    }
}

}  // namespace
}  // namespace pagora
