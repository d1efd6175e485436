// Ratings and their upload, against a loopback service that records requests.
#include <string>

#include <nlohmann/json.hpp>

#include "support/library_instances.h"
#include "feedback_fixture.h"
#include "settings/service_addresses.h"
#include "support/loopback_server.h"

using pagora::db::new_uuid;
using pagora::settings::test_service_url_variable;

namespace pagora::testing {
namespace {

TEST_F(FeedbackTest, ARatingIsUploadedWithTheTokenAndMarkedSentOnlyWhenAccepted) {
    serve_feedback(204);
    rate("down", {{"category", "hallucination"}, {"toolsUsed", {"read_outline", "create_chapter"}}});

    ASSERT_EQ(server.seen().size(), 1U);
    SeenRequest request = server.seen()[0];
    EXPECT_EQ(request.header("X-Feedback-Token").size(), 14U);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    json::Json row = ok("get_message_feedback", {{"messageId", message}});
    EXPECT_EQ(request.body,
              R"({"app_version":")" + std::string(PAGORA_VERSION) +
                  R"(","category":"hallucination","had_mentions":true,"had_selections":false,"id":")" +
                  row["id"].get<std::string>() + R"(","message_id":")" + message +
                  R"(","model":"m","provider":"ollama","rating":"down","route_type":"question",)"
                  R"("tools_used":["read_outline","create_chapter"]})");
    EXPECT_EQ(row["tools_used"], R"(["read_outline","create_chapter"])");
    EXPECT_EQ(row["sent"], true);
}

TEST_F(FeedbackTest, ARefusedOrUnreachedUploadLeavesTheRatingUnsent) {
    for (int status : {400, 500}) {
        SCOPED_TRACE(status);
        LoopbackServer refusing;
        refusing.post("/api/ai-feedback",
                      [status](const httplib::Request&, httplib::Response& response) { response.status = status; });
        setenv(test_service_url_variable, refusing.start().c_str(), 1);
        rate("up");
        EXPECT_EQ(refusing.seen().size(), 1U);
        EXPECT_EQ(ok("get_message_feedback", {{"messageId", message}})["sent"], false);
    }
    setenv(test_service_url_variable, dead_base_url().c_str(), 1);
    rate("up");
    EXPECT_EQ(ok("get_message_feedback", {{"messageId", message}})["sent"], false);
}

TEST_F(FeedbackTest, RatingAgainReplacesTheRowAndARefusedRatingKeepsTheEarlierOne) {
    serve_feedback(204);
    rate("up");
    std::string first = ok("get_message_feedback", {{"messageId", message}})["id"];
    rate("down", {{"category", "other"}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM message_feedback"), 1);
    json::Json second = ok("get_message_feedback", {{"messageId", message}});
    EXPECT_NE(second["id"], first);
    EXPECT_EQ(second["rating"], "down");

    Answer refused = call("set_message_feedback", {{"messageId", message}, {"rating", "meh"},
                                                   {"toolsUsed", json::Json::array()}, {"hadSelections", false},
                                                   {"hadMentions", false}});
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message().starts_with("Invalid project: Failed to save feedback: ")) << refused.message();
    EXPECT_EQ(ok("get_message_feedback", {{"messageId", message}})["id"], second["id"]);
    EXPECT_EQ(ok("get_group_feedback", {{"groupId", group}}).size(), 1U);
}

TEST_F(FeedbackTest, RetryCountsWhatTheServiceAcceptedAndSendsBadToolListsAsEmpty) {
    EXPECT_EQ(ok("retry_unsent_feedback"), 0);

    std::string refused_message = add_message(group, "2020-01-01T00:00:02.000Z");
    std::string third = add_message(group, "2020-01-01T00:00:03.000Z");
    for (const std::string& id : {message, refused_message, third}) {
        exec("INSERT INTO message_feedback (id, message_id, rating, tools_used) VALUES ('" + new_uuid() + "', '" + id +
             "', 'up', '" + (id == third ? "{\"not\":\"a list\"}" : "[\"read_outline\"]") + "')");
    }
    server.post("/api/ai-feedback", [&](const httplib::Request& request, httplib::Response& response) {
        response.status = request.body.find(refused_message) == std::string::npos ? 204 : 500;
    });
    setenv(test_service_url_variable, server.start().c_str(), 1);

    EXPECT_EQ(ok("retry_unsent_feedback"), 2);
    EXPECT_EQ(server.seen().size(), 3U);
    EXPECT_EQ(count("SELECT COUNT(*) FROM message_feedback WHERE sent = 0"), 1);
    for (const SeenRequest& request : server.seen()) {
        auto tools = nlohmann::json::parse(request.body)["tools_used"];
        EXPECT_EQ(tools, request.body.find(third) != std::string::npos ? nlohmann::json::array()
                                                                          : nlohmann::json({"read_outline"}));
    }
}

}  // namespace
}  // namespace pagora::testing
