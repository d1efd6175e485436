/*
 * Drives the provider dev_ commands in two ways: dev_friendly_error through an in-process
 * registry, and dev_provider_chat and dev_provider_stream by starting the built program. For the
 * latter, a test writes settings into a scratch data directory, lets a loopback ProviderServer
 * play the provider, and has run_pagora start the child and collect its exit status, stdout and
 * stderr. Stdout carries one JSON answer, while stderr carries the stream's event lines. Settings,
 * environment and the canned reply must be in place before the child starts.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>

#include <gtest/gtest.h>

#include "support/library_instances.h"
#include "json/record.h"
#include "provider_fixture.h"
#include "support/scratch_data_dir.h"
#include "settings/service_addresses.h"
#include "settings/settings.h"
#include "support/command_calls.h"

using pagora::providers::register_provider_dev_commands;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::settings::settings_default;
using pagora::settings::test_service_url_variable;

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child also
// sees variables set with setenv during a test.
extern char** environ;

namespace pagora {
namespace {

using testing::CommandCalls;
using testing::ProviderServer;
using testing::ScratchDataDir;

TEST(ProviderDevCommands, FriendlyErrorOfAnErrorOrAText) {
    CommandCalls calls;
    register_provider_dev_commands(calls.registry);
    // The arguments hold either an "error" object with its kind or a bare "text". The Http case
    // shows the general form, "AI provider error: " followed by the error's display text.
    const std::pair<json::Json, std::string> cases[] = {
        {{{"error", {{"kind", "ApiError"}, {"status", 429}, {"text", "quota exceeded"}}}},
         "You've exceeded your API quota. Please check your provider account balance and top up your credit."},
        {{{"error", {{"kind", "ModelNotFound"}, {"text", "m"}}}},
         "Model 'm' not found. Check your model setting or try a different model."},
        {{{"error", {{"kind", "Http"}, {"text", "timed out"}}}}, "AI provider error: HTTP request failed: timed out"},
        {{{"text", "Server overloaded"}}, "The AI provider is temporarily overloaded. Please try again in a moment."},
    };
    for (const auto& [args, text] : cases) EXPECT_EQ(calls.ok("dev_friendly_error", args), text) << args.dump();
    // An unknown kind fails the call instead of falling back to the general text.
    EXPECT_FALSE(calls.call("dev_friendly_error", {{"error", {{"kind", "Nope"}}}}).ok);
}

/// Runs `pagora call` with the test's environment; answers its exit status, stdout and stderr.
struct ProgramRun {
    // Stays -1 if the program could not be started or was ended by a signal; a real exit status is
    // 0 to 255, so the two cannot be confused.
    int status = -1;
    std::string out;
    std::string err;
};

// Output goes to files, not pipes, so a child that writes a lot cannot block on a full pipe while
// the parent waits for it. O_TRUNC empties both files on each run, so repeated calls with one
// scratch directory return the latest output alone.
ProgramRun run_pagora(const std::vector<std::string>& arguments, const std::filesystem::path& scratch) {
    std::filesystem::path out_file = scratch / "stdout.txt";
    std::filesystem::path err_file = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv_text{PAGORA_BINARY};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into argv_text, so they are taken after its last insertion; a later
    // reallocation would leave them dangling. The list must end with a null pointer.
    for (std::string& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun run;
    // posix_spawn returns an error number directly, with 0 for success, and pid is meaningful only
    // in that case.
    if (posix_spawn(&pid, PAGORA_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
        int wait_status = 0;
        ::waitpid(pid, &wait_status, 0);
        run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read after waitpid, when the child has finished writing.
    run.out = testing::read_file(out_file);
    run.err = testing::read_file(err_file);
    return run;
}

TEST(ProviderDevCommands, CallAgainstALoopbackServer) {
#ifndef PAGORA_TEST_COMMANDS
    GTEST_SKIP() << "the program is built without its dev_ commands";
#endif
    ScratchDataDir data;
    ProviderServer peer;
    setenv(test_service_url_variable, peer.base.c_str(), 1);
    Settings settings = settings_default();
    settings.provider_type = ProviderType::anthropic;
    settings.anthropic_api_key = testing::test_key;
    // The provider type and key reach the child through this file; neither is among the call's
    // arguments.
    testing::write_file(data.settings_file(), json::dump(json::to_json(settings)));
    const std::string request =
        R"({"request":{"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1,"think":false}})";

    struct CallCase {
        int status;
        const char* body;
        std::string response;
        // The expected text contains a parenthesis followed by a quote, which would end a plain
        // raw string, hence the j delimiter in the table.
        std::string error;
        bool logged;
    };
    // In the first case prompt_tokens is 10 input + 100 read from cache = 110, and the total is
    // 110 + 5 = 115. The reply has no cache creation count, so that stays null in the response yet
    // is logged as write=0.
    const CallCase cases[] = {
        {200,
         R"({"content":[{"type":"text","text":"Hello"}],"usage":{"input_tokens":10,"output_tokens":5,"cache_read_input_tokens":100}})",
         R"({"usage":{"prompt_tokens":110,"completion_tokens":5,"total_tokens":115,"cache_read_tokens":100,"cache_creation_tokens":null},"content":"Hello","tool_calls":[],"thinking":null,"truncated":false})",
         "null", true},
        {401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})", "null",
         R"j({"kind":"Auth","display":"Authentication failed: Invalid Anthropic API key.","debug":"Auth(\"Invalid Anthropic API key.\")","friendly":"Authentication failed — check your API key in Settings."})j",
         false},
    };
    for (const CallCase& entry : cases) {
        SCOPED_TRACE(entry.status);
        peer.answer(entry.status, entry.body);
        ProgramRun run = run_pagora({"call", "dev_provider_chat", request}, data.path());
        // A provider failure is part of the answer, not of the exit status: for the 401 the
        // program still exits with 0, "response" is null and "error" is filled.
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        json::Json answer = json::to_json_value(json::parse(run.out).root);
        EXPECT_EQ(json::dump(answer["response"]), entry.response);
        EXPECT_EQ(json::dump(answer["error"]), entry.error);
        ASSERT_TRUE(answer["log"].is_array());
        if (entry.logged) {
            ASSERT_EQ(answer["log"].size(), 1u);
            // Only the end of the line is compared, which leaves whatever precedes the module name
            // open.
            EXPECT_TRUE(answer["log"][0].get<std::string>().ends_with(
                "[app_lib::providers::anthropic][INFO] Anthropic cache: read=100 write=0 uncached=10"));
        } else {
            EXPECT_TRUE(answer["log"].empty());
        }
        // The key may travel in the x-api-key header to the provider, but must not show up in
        // stdout, stderr or the log file.
        EXPECT_EQ(run.out.find(testing::test_key), std::string::npos);
        EXPECT_EQ(run.err.find(testing::test_key), std::string::npos);
        EXPECT_EQ(peer.last_request().header("x-api-key"), testing::test_key);
        std::string log = testing::read_file(data.path() / "logs" / "pagora.log");
        EXPECT_EQ(log.find(testing::test_key), std::string::npos);
    }
    unsetenv(test_service_url_variable);
}

TEST(ProviderDevCommands, StreamRelaysEventsAndStopsWhenAsked) {
#ifndef PAGORA_TEST_COMMANDS
    GTEST_SKIP() << "the program is built without its dev_ commands";
#endif
    ScratchDataDir data;
    ProviderServer peer;
    Settings settings = settings_default();
    settings.provider_type = ProviderType::ollama;
    settings.ollama_base_url = peer.base;
    testing::write_file(data.settings_file(), json::dump(json::to_json(settings)));
    peer.content_type = "application/x-ndjson";
    // One JSON object per line: a text piece, a thinking piece and the closing line with its token
    // count.
    peer.answer(200,
                "{\"message\":{\"content\":\"Caf\xC3\xA9\"},\"done\":false}\n"
                "{\"message\":{\"thinking\":\"t\"},\"done\":false}\n"
                "{\"done\":true,\"eval_count\":2}\n");
    const std::string request = R"("request":{"model":"m","messages":[{"role":"user","content":"Hi"}],"temperature":0.1})";

    struct Case {
        std::string args;
        std::vector<std::string> events;
        std::uint64_t count;
        // Counts UTF-8 bytes of reply text: "Café" has four characters but 5 bytes, and the
        // thinking text "t" is not included.
        std::uint64_t text_bytes;
        bool response;
    };
    // The plain call prints all three events. With quiet nothing is printed but the count is still
    // 3, and withTools adds the whole response. With stopAfter 1 the count stays at 1 and a
    // "dropped" line follows the token.
    const Case cases[] = {
        {"{" + request + "}",
         {R"({"type":"token","data":"Café"})", R"({"type":"thinking","data":"t"})",
          R"({"type":"done","data":{"prompt_tokens":null,"completion_tokens":2,"total_tokens":null,"cache_read_tokens":null,"cache_creation_tokens":null}})"},
         3, 5, false},
        {"{" + request + R"(,"quiet":true,"withTools":true})", {}, 3, 5, true},
        {"{" + request + R"(,"stopAfter":1})", {R"({"type":"token","data":"Café"})", "dropped"}, 1, 5, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.args);
        ProgramRun run = run_pagora({"call", "dev_provider_stream", entry.args}, data.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        json::Json answer = json::to_json_value(json::parse(run.out).root);
        EXPECT_EQ(json::dump(answer["error"]), "null");
        EXPECT_EQ(answer["events"], entry.count);
        EXPECT_EQ(answer["text_bytes"], entry.text_bytes);
        EXPECT_EQ(answer["response"].is_object(), entry.response);
        std::vector<std::string> lines;
        std::istringstream err(run.err);
        for (std::string line; std::getline(err, line);) {
            // The dropped line is cut down to one word, so its remaining fields are not compared.
            // Stderr lines that do not start with a "type" field, such as log output, are skipped.
            if (line.starts_with("{\"type\":\"dropped\"")) line = "dropped";
            if (line.starts_with("{\"type\"")) lines.push_back(line);
            if (line == "dropped") lines.push_back(line);
        }
        EXPECT_EQ(lines, entry.events);
    }
}

}  // namespace
}  // namespace pagora
