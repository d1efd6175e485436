// Debug reports, against a loopback service that records requests.
#include <string>

#include "support/library_instances.h"
#include "feedback_fixture.h"
#include "settings/service_addresses.h"
#include "settings/settings.h"
#include "support/loopback_server.h"

using pagora::settings::ProviderType;
using pagora::settings::test_service_url_variable;

namespace pagora::testing {
namespace {

TEST_F(FeedbackTest, ADebugReportIsSortedRedactedAndItsFailuresAreWorded) {
    save_ai_settings(ProviderType::open_ai);
    server.post("/api/ai-debug-report", [](const httplib::Request& request, httplib::Response& response) {
        response.status = request.body.find("fail") == std::string::npos ? 200 : 500;
        response.body = "oops";
    });
    setenv(test_service_url_variable, server.start().c_str(), 1);
    json::Json payload = {{"id", "r1"},
                          {"group_id", "g"},
                          {"messages", {{{"role", "user"}, {"id", "m1"}, {"content", "my key is sk-secret-openai!"}}}},
                          {"app_version", "1"}};
    ok("send_debug_report", {{"payload", payload}});
    ASSERT_EQ(server.seen().size(), 1U);
    EXPECT_EQ(server.seen()[0].body, R"({"app_version":"1","group_id":"g","id":"r1","messages":)"
                                     R"([{"content":"my key is [REDACTED]!","id":"m1","role":"user"}]})");
    EXPECT_EQ(server.seen()[0].header("X-Feedback-Token").size(), 14U);

    Answer failed = call("send_debug_report", {{"payload", {{"user_notes", "fail"}}}});
    EXPECT_EQ(failed.value, json::Json({{"type", "invalid"}, {"message", "Invalid project: Server returned 500: oops"}}));

    setenv(test_service_url_variable, dead_base_url().c_str(), 1);
    Answer unreached = call("send_debug_report", {{"payload", json::Json::object()}});
    EXPECT_TRUE(unreached.message().starts_with("Invalid project: Failed to send report: ")) << unreached.message();
}

}  // namespace
}  // namespace pagora::testing
