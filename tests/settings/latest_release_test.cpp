#include <gtest/gtest.h>

#include "settings/latest_release.h"
#include "support/loopback_server.h"
#include "settings/service_addresses.h"

using pagora::settings::latest_published_version;
using pagora::settings::test_service_url_variable;

namespace pagora {
namespace {

using testing::LoopbackServer;

struct ReleaseCase {
    const char* name;
    int status;
    const char* body;
    std::optional<std::string> expected;
};

class LatestRelease : public ::testing::TestWithParam<ReleaseCase> {
protected:
    void TearDown() override { unsetenv(test_service_url_variable); }
};

TEST_P(LatestRelease, AnswersTheServicesVersionOrNothing) {
    const ReleaseCase& c = GetParam();
    LoopbackServer server;
    server.get("/api/latest-release", [&](const httplib::Request&, httplib::Response& response) {
        response.status = c.status;
        response.set_content(c.body, "application/json");
    });
    std::string base = server.start();
    setenv(test_service_url_variable, base.c_str(), 1);
    EXPECT_EQ(latest_published_version(), c.expected);
    EXPECT_EQ(server.seen_paths(), std::vector<std::string>{"GET /api/latest-release"});
}

INSTANTIATE_TEST_SUITE_P(Answers, LatestRelease,
                         ::testing::Values(ReleaseCase{"named", 200, R"({"version":"v1.0.10","notes":"x"})", "v1.0.10"},
                                           ReleaseCase{"empty", 200, R"({"version":""})", std::nullopt},
                                           ReleaseCase{"not_text", 200, R"({"version":3})", std::nullopt},
                                           ReleaseCase{"malformed", 200, R"({"version":"1.2)", std::nullopt},
                                           ReleaseCase{"not_object", 200, R"(["1.2.0"])", std::nullopt},
                                           ReleaseCase{"failed", 500, R"({"version":"9.9.9"})", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LatestReleaseUnreachable, IsNothing) {
    std::string dead = testing::dead_base_url();
    setenv(test_service_url_variable, dead.c_str(), 1);
    EXPECT_EQ(latest_published_version(), std::nullopt);
    unsetenv(test_service_url_variable);
}

}  // namespace
}  // namespace pagora
