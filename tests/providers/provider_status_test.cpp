#include <gtest/gtest.h>

#include "providers/provider_status.h"
#include "json/record.h"
#include "settings/service_addresses.h"
#include "settings/settings_file.h"
#include "support/loopback_server.h"
#include "support/scratch_data_dir.h"

using pagora::providers::check_provider_status;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::settings::anthropic_base_url;
using pagora::settings::openai_base_url;
using pagora::settings::save_settings;
using pagora::settings::settings_default;
using pagora::settings::test_service_url_variable;
using pagora::settings::update_manifest_url;

namespace pagora {
namespace {

using testing::LoopbackServer;
using testing::ScratchDataDir;

/// A scratch data folder whose settings name one provider, with the fixed addresses pointed at `server`.
class ProviderStatusTest : public ::testing::Test {
protected:
    void SetUp() override { base = server.start(); }
    void TearDown() override { unsetenv(test_service_url_variable); }

    json::Json check(ProviderType type, const std::string& key = "", const std::string& ollama_url = "") {
        Settings settings = settings_default();
        settings.provider_type = type;
        settings.ollama_base_url = ollama_url.empty() ? base + "//" : ollama_url;
        settings.openai_api_key = type == ProviderType::open_ai ? key : "";
        settings.anthropic_api_key = type == ProviderType::anthropic ? key : "";
        settings.subscription_token = type == ProviderType::subscription ? key : "";
        save_settings(settings);
        setenv(test_service_url_variable, base.c_str(), 1);
        return json::to_json(check_provider_status());
    }

    static void reply_json(httplib::Response& response, const std::string& body, int status = 200) {
        response.status = status;
        response.set_content(body, "application/json");
    }

    ScratchDataDir data;
    LoopbackServer server;
    std::string base;
};

TEST_F(ProviderStatusTest, NoneAnswersAtOnceWithoutRequests) {
    EXPECT_EQ(json::dump(check(ProviderType::none)),
              R"({"connected":false,"models":[],"model_details":[],"provider_type":"none","message":"AI is disabled",)"
              R"("subscription_balance":null})");
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(ProviderStatusTest, OllamaListsModelsInServerOrderWithTheirCapabilities) {
    server.get("/api/tags", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"models":[
            {"name":"qwen3.5:4b","size":2500000000,"details":{"parameter_size":"4B","quantization_level":"Q4_K_M"},"x":1},
            {"name":"gemma3:12b"},
            {"name":"broken"},
            {"name":"plain","details":null}]})");
    });
    server.post("/api/show", [](const httplib::Request& request, httplib::Response& response) {
        std::string name = json::parse(request.body).root.find("name")->text;
        if (name == "qwen3.5:4b") return reply_json(response, R"({"capabilities":["completion","tools"]})");
        if (name == "gemma3:12b") return reply_json(response, R"({"capabilities":["completion","Tools"]})");
        if (name == "broken") return reply_json(response, "not json", 500);
        reply_json(response, R"({"error":"no such model"})", 404);
    });
    json::Json status = check(ProviderType::ollama);
    EXPECT_EQ(json::dump(status),
              R"({"connected":true,"models":["qwen3.5:4b","gemma3:12b","broken","plain"],"model_details":[)"
              R"({"name":"qwen3.5:4b","size_bytes":2500000000,"parameter_size":"4B","quantization":"Q4_K_M","supports_tools":true},)"
              R"({"name":"gemma3:12b","size_bytes":null,"parameter_size":null,"quantization":null,"supports_tools":false},)"
              R"({"name":"broken","size_bytes":null,"parameter_size":null,"quantization":null,"supports_tools":false},)"
              R"({"name":"plain","size_bytes":null,"parameter_size":null,"quantization":null,"supports_tools":false}],)"
              R"("provider_type":"ollama","message":"Connected — 4 models available","subscription_balance":null})");
    auto seen = server.seen_paths();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "GET /api/tags"), 2);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "POST /api/show"), 4);
}

TEST_F(ProviderStatusTest, OllamaCountsAndFailures) {
    std::string tags = R"({"models":[{"name":"one"}]})";
    int status_code = 200;
    server.get("/api/tags", [&](const httplib::Request&, httplib::Response& response) {
        reply_json(response, tags, status_code);
    });
    server.post("/api/show", [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    const struct {
        std::string tags;
        int status;
        bool connected;
        std::string message;
    } cases[] = {
        {R"({"models":[{"name":"one"}]})", 200, true, "Connected — 1 model available"},
        {R"({"models":null})", 200, true, "Connected — 0 models available"},
        {"{}", 200, true, "Connected — 0 models available"},
        {R"({"models":[{"size":1}]})", 200, true, "Connected — 0 models available"},
        {"{}", 503, false, "Ollama not detected. Run: ollama serve"},
    };
    for (const auto& expected : cases) {
        tags = expected.tags;
        status_code = expected.status;
        json::Json status = check(ProviderType::ollama);
        EXPECT_EQ(status["connected"], expected.connected) << expected.tags;
        EXPECT_EQ(status["message"], expected.message) << expected.tags;
    }
    json::Json dead = check(ProviderType::ollama, "", testing::dead_base_url());
    EXPECT_EQ(dead["connected"], false);
    EXPECT_EQ(dead["message"], "Ollama not detected. Run: ollama serve");
}

TEST_F(ProviderStatusTest, OpenAiFiltersModelIdsAndReportsKeyProblems) {
    std::string models = R"({"data":[{"id":"gpt-4o"},{"id":"gpt4"},{"id":"O1"},{"id":"o"},{"id":"o3-mini"},{"id":"dall-e"}]})";
    int status_code = 200;
    server.get("/v1/models", [&](const httplib::Request&, httplib::Response& response) {
        reply_json(response, models, status_code);
    });
    json::Json status = check(ProviderType::open_ai, "sk-good");
    EXPECT_EQ(status["models"], json::Json::array({"gpt-4o", "o", "o3-mini"}));
    EXPECT_EQ(status["model_details"][0]["supports_tools"], true);
    EXPECT_EQ(status["message"], "Connected — 3 models available");
    EXPECT_EQ(server.seen().back().header("Authorization"), "Bearer sk-good");
    EXPECT_EQ(server.seen().size(), 2u);

    // A working key whose list names no chat model is still connected.
    models = R"({"data":[{"id":"whisper-1"}]})";
    status = check(ProviderType::open_ai, "sk-good");
    EXPECT_EQ(status["connected"], true);
    EXPECT_EQ(status["message"], "Connected — 0 models available");

    status_code = 401;
    models = R"({"error":{"message":"bad key"}})";
    EXPECT_EQ(check(ProviderType::open_ai, "sk-bad")["message"], "Could not connect. Check your API key.");
    std::size_t before = server.seen().size();
    EXPECT_EQ(check(ProviderType::open_ai, "")["message"], "API key required");
    EXPECT_EQ(server.seen().size(), before);
}

TEST_F(ProviderStatusTest, AnthropicProbeAndItsErrorMessages) {
    int status_code = 200;
    std::string body = R"({"id":"msg"})";
    server.post("/v1/messages", [&](const httplib::Request&, httplib::Response& response) {
        reply_json(response, body, status_code);
    });
    json::Json status = check(ProviderType::anthropic, "sk-ant");
    EXPECT_EQ(status["models"], json::Json::array({"claude-sonnet-4-6", "claude-opus-4-6", "claude-sonnet-4-20250514",
                                                   "claude-haiku-4-5-20251001"}));
    EXPECT_EQ(status["message"], "Connected — 4 models available");
    testing::SeenRequest probe = server.seen().back();
    EXPECT_EQ(probe.body, R"({"max_tokens":1,"messages":[{"content":"hi","role":"user"}],"model":"claude-haiku-4-5-20251001"})");
    EXPECT_EQ(probe.header("x-api-key"), "sk-ant");
    EXPECT_EQ(probe.header("anthropic-version"), "2023-06-01");

    status_code = 401;
    body = R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})";
    EXPECT_EQ(check(ProviderType::anthropic, "sk-bad")["message"],
              "Could not connect. Check your API key. (API error (401): invalid x-api-key)");

    status_code = 500;
    body = std::string(199, 'a') + "ééé";
    EXPECT_EQ(check(ProviderType::anthropic, "sk-bad")["message"],
              "Could not connect. Check your API key. (API error (500): " + std::string(199, 'a') + "é)");

    json::Json dead = [&] {
        server.stop();
        return check(ProviderType::anthropic, "sk-ant");
    }();
    EXPECT_TRUE(dead["message"].get<std::string>().starts_with(
        "Could not connect. Check your API key. (Connection failed: "))
        << dead["message"];
    EXPECT_EQ(check(ProviderType::anthropic, "")["message"], "API key required");
}

TEST_F(ProviderStatusTest, AKeyThatTheServerEchoesIsMaskedInTheMessage) {
    const std::string key = "sk-ant-api03-echoed-in-the-reply";
    for (const std::string& body :
         {R"({"type":"error","error":{"type":"authentication_error","message":"Incorrect API key provided: )" + key +
              R"("}})",
          "not json: " + std::string(190, 'x') + key}) {
        server.post("/v1/messages", [&](const httplib::Request&, httplib::Response& response) {
            reply_json(response, body, 401);
        });
        std::string message = check(ProviderType::anthropic, key)["message"];
        EXPECT_EQ(message.find("sk-ant"), std::string::npos) << message;
        EXPECT_NE(message.find("********"), std::string::npos) << message;
    }
}

TEST_F(ProviderStatusTest, SubscriptionReportsModelsAndBalance) {
    int balance_calls = 0;
    bool fail_second_balance = false;
    server.get("/api/tester/balance", [&](const httplib::Request& request, httplib::Response& response) {
        ++balance_calls;
        if (request.get_header_value("X-Tester-Token") != "tok") return reply_json(response, "{}", 401);
        if (fail_second_balance && balance_calls % 2 == 0) return reply_json(response, R"({"budget_credits":"x"})");
        reply_json(response, R"({"budget_credits":100,"remaining_credits":12.5,"spent_credits":null})");
    });
    server.get("/api/tester/models", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"models":[{"id":"house-large","name":"House Large","tier":"pro"}]})");
    });
    json::Json status = check(ProviderType::subscription, "tok");
    EXPECT_EQ(json::dump(status),
              R"({"connected":true,"models":["house-large"],"model_details":[{"name":"house-large","size_bytes":null,)"
              R"("parameter_size":null,"quantization":null,"supports_tools":true}],"provider_type":"subscription",)"
              R"("message":"Connected — 1 model available","subscription_balance":{"budget_credits":100.0,)"
              R"("spent_credits":0.0,"remaining_credits":12.5}})");
    EXPECT_EQ(server.seen_paths(), (std::vector<std::string>{"GET /api/tester/balance", "GET /api/tester/models",
                                                             "GET /api/tester/balance"}));

    fail_second_balance = true;
    balance_calls = 0;
    status = check(ProviderType::subscription, "tok");
    EXPECT_EQ(status["connected"], true);
    EXPECT_TRUE(status["subscription_balance"].is_null());

    EXPECT_EQ(check(ProviderType::subscription, "wrong")["message"], "Could not connect to subscription service.");
    EXPECT_EQ(check(ProviderType::subscription, "")["message"], "Subscription token required");
}

TEST(ServiceAddresses, TestOverrideOnlyReachesLoopback) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"http://localhost:9", "http://localhost:9"},
        {"https://127.0.0.1:8080", "https://api.openai.com"},
        {"http://127.0.0.1.evil.example:80", "https://api.openai.com"},
        {"http://127.0.0.1:80@evil.example", "https://api.openai.com"},
        {"http://example.com:80", "https://api.openai.com"},
    };
    for (const auto& [value, expected] : cases) {
        setenv(test_service_url_variable, value, 1);
        EXPECT_EQ(openai_base_url(), expected) << value;
    }
    EXPECT_EQ(update_manifest_url("linux", "x86_64", "1.0.1"), "https://pagora.app/api/updates/linux/x86_64/1.0.1");
    unsetenv(test_service_url_variable);
    EXPECT_EQ(anthropic_base_url(), "https://api.anthropic.com");
}

}  // namespace
}  // namespace pagora
