// Chat turns that are refused, or answered without storing the reply.
#include "support/library_instances.h"

#include "chat_turn_fixture.h"
#include "json/record.h"
#include "provider_streams.h"

using pagora::db::new_uuid;
using pagora::settings::ProviderType;

namespace pagora {
namespace {

using testing::ChatTurnTest;
using testing::hello_stream;

// Each row breaks the turn at a different point, and the rows share one project, so the order of
// the steps inside the loop matters. The call itself has to fail with an "invalid" answer.
TEST_F(ChatTurnTest, FailuresBeforeTheAnswerRejectTheCall) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
        // Unreadable settings stop the turn before it sends anything, while the other two rows get
        // far enough to send at least one event.
        bool events_expected;
    };
    const Case cases[] = {
        {"settings file unreadable",
         [&] { std::filesystem::create_directories(data.settings_file()); },
         "Invalid project: Settings error: ", false},
        {"ollama 404",
         [&] {
             settings.provider_type = ProviderType::ollama;
             write_settings();
             model.script({404, {"{\"error\":\"model 'm' not found\"}"}});
         },
         "Invalid project: Model 'm' not found. Check your model setting or try a different model.", true},
        {"AI switched off",
         [&] {
             settings.provider_type = ProviderType::none;
             write_settings();
         },
         "Invalid project: AI is disabled. Select a provider in Settings → AI.", true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        events.clear();
        std::error_code ignored;
        // The first row leaves a directory at the settings path, and write_settings in the next
        // row needs that path free for a file. The error_code overload reports a failure there
        // instead of throwing.
        std::filesystem::remove_all(data.settings_file(), ignored);
        entry.arrange();
        Outcome outcome = call("chat_send_message", turn_args("Hi"));
        ASSERT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.answer["type"], "invalid");
        // Only the start is compared, because the settings row continues with the detail of the
        // underlying error.
        EXPECT_TRUE(outcome.answer["message"].get<std::string>().starts_with(entry.message))
            << outcome.answer["message"];
        EXPECT_EQ(!seen_events().empty(), entry.events_expected);
        EXPECT_TRUE(events_of("done").empty());
    }
    EXPECT_EQ(stored_replies(), 0);
}

TEST_F(ChatTurnTest, DoneNamesAMessageOnlyWhenItWasStored) {
    settings.provider_type = ProviderType::ollama;
    write_settings();
    struct Case {
        const char* name;
        std::string group;
        std::string project;
        bool stored;
    };
    // The new uuid is well formed but has no row in chat_groups. In all three rows the model still
    // answers and the call succeeds, so the null message_id is what tells a client that nothing
    // was kept.
    const Case cases[] = {
        {"group that does not exist", new_uuid(), project_id, false},
        {"no group", "", project_id, false},
        {"no project", group_id, "", false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        events.clear();
        // A scripted reply is used up by one request, so each row queues its own; an empty queue
        // would answer 500.
        model.script({200, hello_stream(ProviderType::ollama)});
        json::Json args = turn_args("Hi");
        args["groupId"] = entry.group;
        args["projectId"] = entry.project;
        ASSERT_TRUE(call("chat_send_message", args).ok);
        auto done = events_of("done");
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0]["data"]["content"], "Hello");
        EXPECT_TRUE(done[0]["data"]["message_id"].is_null());
    }
    EXPECT_EQ(stored_replies(), 0);
}

// An empty project id is accepted by the test above, but a non-empty one has to be a uuid. This
// one is refused before an event is sent or an answering request reaches the model.
TEST_F(ChatTurnTest, AProjectIdThatIsNotAUuidIsRefused) {
    settings.provider_type = ProviderType::ollama;
    write_settings();
    json::Json args = turn_args("Hi");
    args["projectId"] = "../../elsewhere";
    Outcome outcome = call("chat_send_message", args);
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.answer["type"], "invalid");
    EXPECT_TRUE(seen_events().empty());
    EXPECT_TRUE(model.requests().empty());
}

}  // namespace
}  // namespace pagora
