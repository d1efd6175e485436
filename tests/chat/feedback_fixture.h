/// A chat project with the feedback and distilling commands, one conversation with one reply, and a
/// loopback service for ratings.
#pragma once

#include <string>

#include "chat_fixture.h"
#include "json/record.h"
#include "settings/settings.h"
#include "support/loopback_server.h"

namespace pagora::testing {

class FeedbackTest : public ChatTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Points the maker's service at `server`, answering every rating with `status`.
    void serve_feedback(int status);

    void rate(const std::string& rating, json::Json extra = json::Json::object());

    void save_ai_settings(settings::ProviderType type, const std::string& ollama_url = "");

    LoopbackServer server;
    std::string group;
    std::string message;
};

}  // namespace pagora::testing
