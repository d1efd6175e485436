/*
 * Runs whole chat turns against a local model server and checks what they leave behind: dump
 * files, the order of events and the stored reply. Settings are changed in memory and saved before
 * each turn, since the command works from the saved file. The stop test runs the turn on a second
 * thread, so that the test's own thread can cancel it while the server holds the connection open.
 * Events gathered under the fixture's lock tell that thread when it may go on.
 */
#include "support/library_instances.h"

#include "chat_turn_fixture.h"
#include "json/record.h"
#include "provider_streams.h"

using pagora::db::open_project_database;
using pagora::settings::ProviderType;

namespace pagora {
namespace {

using testing::ChatTurnTest;
using testing::hello_stream;
using testing::ollama_line;

TEST_F(ChatTurnTest, RequestDumpsAndTheTrace) {
    settings.provider_type = ProviderType::ollama;
    settings.debug_dump_requests = true;
    settings.show_trace = true;
    write_settings();
    // The slash and the question mark cannot both stand in a portable folder name. Each becomes an
    // underscore, so the dump folder ends in "_a_b_". The new id replaces group_id before
    // turn_args reads it.
    group_id = add_group("a/b?");
    model.script({200, hello_stream(ProviderType::ollama)});
    ASSERT_TRUE(call("chat_send_message", turn_args("Hi")).ok);

    // Dumps lie two levels down, one folder per day and one per turn inside it. Walking both
    // levels avoids computing today's date, and a single turn must leave exactly one folder.
    std::vector<std::filesystem::path> folders;
    for (const auto& day : std::filesystem::directory_iterator(std::filesystem::path(working_dir()) / "debug")) {
        EXPECT_TRUE(std::regex_match(day.path().filename().string(), std::regex("chat_\\d{4}-\\d{2}-\\d{2}")));
        for (const auto& turn : std::filesystem::directory_iterator(day.path())) folders.push_back(turn.path());
    }
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(std::regex_match(folders[0].filename().string(), std::regex("\\d{2}-\\d{2}-\\d{2}_a_b_")))
        << folders[0];
    std::string request = testing::read_file(folders[0] / "request.md");
    EXPECT_TRUE(request.starts_with("# AI Request Dump\n\n## Metadata\n\n| Key | Value |\n|-----|-------|\n")) << request;
    // The history is empty, yet two messages are sent and the user's text is the second. The
    // fixture switches the tools off, which gives the count of 0 and leaves out the tool section.
    for (const char* row : {"| Provider | Ollama |\n", "| Model | m |\n", "| Temperature | 0.7 |\n",
                            "| Max tokens | default |\n", "| Tools | 0 |\n", "| Messages | 2 |\n\n## Messages\n\n",
                            "### Message 2 — USER\n\nHi\n\n---\n\n"}) {
        EXPECT_NE(request.find(row), std::string::npos) << row;
    }
    EXPECT_EQ(request.find("## Tool Definitions"), std::string::npos);
    std::string response = testing::read_file(folders[0] / "response.md");
    // The elapsed time differs from run to run, so the response is checked in three parts around
    // it: start, middle and end.
    EXPECT_TRUE(response.starts_with("# AI Response\n\n## Metadata\n\n| Key | Value |\n|-----|-------|\n| Elapsed | "));
    EXPECT_NE(response.find("| Agent iterations | 0 |\n\n## Token Usage\n\n| Metric | Count |\n"), std::string::npos);
    EXPECT_TRUE(response.ends_with("\n## Full Response\n\n````markdown\nHello\n````\n")) << response;

    std::vector<json::Json> seen = seen_events();
    // This must stop the test on failure, because size() - 2 below would wrap around for a shorter
    // list.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back()["type"], "done");
    const json::Json& trace = seen[seen.size() - 2];
    ASSERT_EQ(trace["type"], "trace");
    // Comparing the whole key list also catches an extra field, which looking up the two names
    // would miss.
    std::vector<std::string> keys;
    for (const auto& [key, value] : trace["data"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"steps", "total_ms"}));
    EXPECT_TRUE(trace["data"]["steps"].is_array());
    EXPECT_EQ(events_of("trace").size(), 1u);
}

// The status is 200 and the error comes inside the stream, after some text. Unlike a 404 before
// the answer, this leaves the call successful: the error travels as an event, and "done" still
// carries "Part", which is stored.
TEST_F(ChatTurnTest, AStreamErrorIsShownAndThePartialReplyKept) {
    settings.provider_type = ProviderType::ollama;
    write_settings();
    model.script({200, {ollama_line("Part"), "{\"error\":\"model crashed\",\"done\":false}\n"}});
    ASSERT_TRUE(call("chat_send_message", turn_args("Hi")).ok);
    auto errors = events_of("error");
    ASSERT_EQ(errors.size(), 1u);
    auto done = events_of("done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["data"]["content"], "Part");
    EXPECT_EQ(stored_replies(), 1);
}

TEST_F(ChatTurnTest, CancelWithoutATurnDoesNothing) {
    Outcome outcome = call("chat_cancel_generation", json::Json::object());
    ASSERT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.answer.is_null());
}

/// Stop while the model has said nothing, and Stop in the middle of the stream: the turn ends at once
/// with "done", and the provider's connection is closed.
TEST_F(ChatTurnTest, StopEndsTheTurnWithinASecond) {
    struct Case {
        const char* name;
        // With no chunks the peer does not even send a status line, so the turn is stopped while
        // it waits for the response head.
        std::vector<std::string> chunks;
        std::string content;
        std::int64_t stored;
    };
    const Case cases[] = {
        {"before any answer", {}, "", 0},
        {"mid-stream", {ollama_line("Hel")}, "Hel", 1},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        events.clear();
        testing::HoldingServer peer(entry.chunks);
        settings.provider_type = ProviderType::ollama;
        settings.ollama_base_url = peer.base();
        write_settings();
        Outcome outcome;
        // The turn blocks its own thread until it ends. It writes outcome there, so outcome may be
        // read only after the join.
        std::thread turn([&] { outcome = call("chat_send_message", turn_args("Hi")); });
        // Cancelling without a running turn does nothing, so Stop has to wait until the request
        // has reached the peer.
        ASSERT_TRUE(peer.wait_for_request());
        if (!entry.chunks.empty()) {
            // The token event proves that the turn has taken in "Hel". Without this wait Stop
            // could come first and the content would be empty.
            ASSERT_TRUE(wait_for_event("token"));
        }
        auto pressed = std::chrono::steady_clock::now();
        ASSERT_TRUE(call("chat_cancel_generation", json::Json::object()).ok);
        ASSERT_TRUE(wait_for_event("done"));
        // Taken before the join, so the time the thread needs to finish is not counted.
        auto done_at = std::chrono::steady_clock::now();
        turn.join();
        EXPECT_LT(done_at - pressed, std::chrono::seconds(1));
        // The wait is longer than the limit checked below, so a close after two seconds is
        // reported as late rather than as missing.
        auto closed = peer.wait_for_close(std::chrono::seconds(5));
        ASSERT_TRUE(closed.has_value());
        EXPECT_LT(*closed - pressed, std::chrono::seconds(1));
        EXPECT_TRUE(outcome.ok) << outcome.answer.dump();
        auto done = events_of("done");
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0]["data"]["content"], entry.content);
        EXPECT_EQ(done[0]["data"]["message_id"].is_null(), entry.stored == 0);
        EXPECT_TRUE(events_of("error").empty());
        EXPECT_EQ(stored_replies(), entry.stored);
        {
            // Both rows use the same project, so the stored reply is removed to let each count
            // start from zero.
            SQLite::Database connection = open_project_database(project_id);
            connection.exec("DELETE FROM chat_messages");
        }
    }
}

}  // namespace
}  // namespace pagora
