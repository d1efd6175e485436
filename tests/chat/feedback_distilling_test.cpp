// Distilling a conversation into memories, against a loopback model server that records requests.
#include <string>

#include <nlohmann/json.hpp>

#include "support/library_instances.h"
#include "chat/memory_distilling.h"
#include "feedback_fixture.h"
#include "settings/settings.h"

using pagora::db::ChatMessage;
using pagora::db::new_uuid;
using pagora::settings::ProviderType;

namespace pagora::testing {
namespace {

TEST_F(FeedbackTest, DistillingSendsTheTranscriptAndAnswersTheTrimmedReply) {
    EXPECT_EQ(ok("generate_memory_from_chat", {{"groupId", new_uuid()}}), "");

    save_ai_settings(ProviderType::none);
    Answer off = call("generate_memory_from_chat", {{"groupId", group}});
    EXPECT_EQ(off.message(), "Invalid project: Memory generation failed: Connection failed: AI is disabled. Select a "
                             "provider in Settings → AI.");

    server.post("/api/chat", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"message":{"role":"assistant","content":"\n\n## Decisions\n- A\n\n"},"done":true})",
                             "application/json");
    });
    save_ai_settings(ProviderType::ollama, server.start());
    exec("INSERT INTO chat_messages (id, group_id, role, content, created_at) VALUES ('" + new_uuid() + "', '" + group +
         "', 'system', 'skipped', '2020-01-01T00:00:02.000Z')");
    exec("INSERT INTO chat_messages (id, group_id, role, content, created_at) VALUES ('" + new_uuid() + "', '" + group +
         "', 'assistant', 'Agreed.', '2020-01-01T00:00:03.000Z')");
    EXPECT_EQ(ok("generate_memory_from_chat", {{"groupId", group}}), "## Decisions\n- A");

    ASSERT_EQ(server.seen().size(), 1U);
    std::string sent = server.seen()[0].body;
    EXPECT_TRUE(sent.starts_with(R"({"model":"sum","messages":[{"role":"system","content":"You are distilling )"));
    EXPECT_TRUE(sent.ends_with(
        R"(Do not editorialize."},{"role":"user","content":"/no_think\nCONVERSATION TO DISTIL:\nAuthor: reply\n\n)"
        R"(Assistant: Agreed."}],"stream":false,"options":{"temperature":0.1,"num_predict":2048,"num_ctx":8192},)"
        R"("keep_alive":"0","think":false})"))
        << sent;
    EXPECT_EQ(nlohmann::json::parse(sent)["messages"][0]["content"].get<std::string>().size(), 1001U);
}

TEST(MemoryDistilling, ALongConversationWidensTheLocalModelsContext) {
    std::vector<ChatMessage> messages = {{"1", "g", "user", std::string(40000, 'a'), std::nullopt, ""}};
    // 1001 + 24 + 8 + 40000 bytes, about 10259 tokens: the next multiple of 1024 is 10240 + 1024.
    EXPECT_EQ(chat::distill_request(messages, "m").num_ctx, 11264U);
    messages[0].content = "short";
    EXPECT_EQ(chat::distill_request(messages, "m").num_ctx, 8192U);
}

}  // namespace
}  // namespace pagora::testing
