#include "chat/feedback_fixture.h"

#include <chrono>
#include <cstdlib>

#include "chat/feedback.h"
#include "chat/memory_distilling.h"
#include "ipc/background_work.h"
#include "settings/service_addresses.h"
#include "settings/settings_file.h"

namespace pagora::testing {

using namespace std::chrono_literals;

void FeedbackTest::SetUp() {
    ChatTest::SetUp();
    chat::register_feedback_commands(registry);
    chat::register_memory_distilling_command(registry);
    group = add_group("Plot");
    message = add_message(group, "2020-01-01T00:00:01.000Z", "reply");
}

void FeedbackTest::TearDown() {
    unsetenv(settings::test_service_url_variable);
    ChatTest::TearDown();
}

void FeedbackTest::serve_feedback(int status) {
    server.post("/api/ai-feedback", [status](const httplib::Request&, httplib::Response& response) {
        response.status = status;
    });
    setenv(settings::test_service_url_variable, server.start().c_str(), 1);
}

void FeedbackTest::rate(const std::string& rating, json::Json extra) {
    json::Json args = {{"messageId", message}, {"rating", rating},         {"category", nullptr},
                       {"routeType", "question"}, {"model", "m"},           {"provider", "ollama"},
                       {"toolsUsed", json::Json::array()}, {"hadSelections", false}, {"hadMentions", true}};
    args.update(extra);
    ok("set_message_feedback", args);
    ASSERT_TRUE(ipc::wait_for_background_work(30s));
}

void FeedbackTest::save_ai_settings(settings::ProviderType type, const std::string& ollama_url) {
    settings::Settings settings = settings::settings_default();
    settings.provider_type = type;
    settings.ollama_base_url = ollama_url;
    settings.summarise_model = "sum";
    settings.openai_api_key = "sk-secret-openai";
    settings.anthropic_api_key = "sk-ant-secret";
    settings::save_settings(settings);
}

}  // namespace pagora::testing
