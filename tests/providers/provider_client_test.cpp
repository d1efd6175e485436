/*
 * Checks that the client builders put the expected address, key and time limits into each
 * provider's client, and that a ProviderError renders as fixed display and debug strings. The
 * first test calls two builders directly, then reuses one Settings value and switches its provider
 * type between calls to build_provider_client. The second runs a table of errors through display()
 * and debug_form(). No request is sent here; the tests read plain fields, limits and strings.
 */
#include <gtest/gtest.h>

#include "providers/provider_client.h"
#include "providers/provider_error.h"
#include "settings/service_addresses.h"

using pagora::providers::AnthropicClient;
using pagora::providers::OllamaClient;
using pagora::providers::OpenAiClient;
using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::SubscriptionClient;
using pagora::providers::build_provider_client;
using pagora::providers::new_ollama_client;
using pagora::providers::new_openai_client;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::settings::maker_service_base_url;
using pagora::settings::settings_default;

namespace pagora {
namespace {

TEST(ProviderClient, ClientsCarryTheirAddressKeyAndLimits) {
    using namespace std::chrono_literals;
    for (const auto& [given, stored] : std::vector<std::pair<std::string, std::string>>{
             {"http://host:11434///", "http://host:11434"}, {"http://host:11434", "http://host:11434"}, {"/", ""}, {"", ""}}) {
        EXPECT_EQ(new_ollama_client(given).base_url, stored) << given;
    }
    OllamaClient ollama = new_ollama_client("http://x");
    EXPECT_EQ(ollama.client.limits().connect_timeout, 10s);
    // Without a total limit, a long answer is not ended by overall elapsed time; the other clients
    // checked below do carry one.
    EXPECT_FALSE(ollama.client.limits().total_timeout.has_value());
    OpenAiClient openai = new_openai_client("");
    EXPECT_EQ(openai.base_url, "https://api.openai.com");
    EXPECT_EQ(openai.api_key, "");
    EXPECT_EQ(openai.client.limits().total_timeout, 300s);

    Settings settings = settings_default();
    settings.provider_type = ProviderType::none;
    EXPECT_FALSE(build_provider_client(settings).has_value());
    settings.provider_type = ProviderType::anthropic;
    settings.anthropic_api_key = "k";
    // std::get throws if the variant holds another client type, so this line also checks which
    // client was built.
    auto anthropic = std::get<AnthropicClient>(*build_provider_client(settings));
    EXPECT_EQ(anthropic.api_key, "k");
    EXPECT_EQ(anthropic.client.limits().total_timeout, 300s);
    settings.provider_type = ProviderType::subscription;
    auto subscription = std::get<SubscriptionClient>(*build_provider_client(settings));
    EXPECT_EQ(subscription.base_url, maker_service_base_url());
    EXPECT_EQ(subscription.client.limits().total_timeout, 180s);
    settings.provider_type = ProviderType::open_ai;
    // The Anthropic key "k" is still in the settings, so the empty key shows that it does not leak
    // into another provider's client.
    EXPECT_EQ(std::get<OpenAiClient>(*build_provider_client(settings)).api_key, "");
}

TEST(ProviderError, DisplayAndDebugForms) {
    // An empty message keeps the separator and its trailing space, as in "API error (500): ".
    const std::tuple<ProviderError, std::string, std::string> cases[] = {
        {ProviderError::http("timed out"), "HTTP request failed: timed out", "Http(\"timed out\")"},
        {ProviderError::connection_failed("refused"), "Connection failed: refused", "ConnectionFailed(\"refused\")"},
        {ProviderError::model_not_found("m"), "Model not found: m", "ModelNotFound(\"m\")"},
        {ProviderError::api_error(401, "bad key"), "API error (401): bad key",
         "ApiError { status: 401, message: \"bad key\" }"},
        {ProviderError::api_error(500, ""), "API error (500): ", "ApiError { status: 500, message: \"\" }"},
        {ProviderError::parse("x"), "Failed to parse response: x", "Parse(\"x\")"},
        {ProviderError::auth("y"), "Authentication failed: y", "Auth(\"y\")"},
    };
    for (const auto& [error, display, debug] : cases) {
        EXPECT_EQ(error.display(), display);
        EXPECT_EQ(error.debug_form(), debug);
    }
}

}  // namespace
}  // namespace pagora
