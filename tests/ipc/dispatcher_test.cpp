/*
 * Tests the dispatcher from the outside: the exact texts of its refusals, how arguments and errors
 * are turned into JSON, the two ways a written answer can travel, and that tasks do not block
 * other calls. Most tests use the fixture's small registry; the last builds the whole application
 * and calls its shell commands. Calls go through `call`, which waits for the answer, so a test
 * that needs a call in progress starts it on another thread.
 */
#include <future>

#include <gtest/gtest.h>

#include "app/application.h"
#include "app/managed_states.h"
#include "base/app_error.h"
#include "dispatcher_fixture.h"
#include "ipc/dispatcher.h"
#include "json/record.h"

using pagora::app::OpenedFiles;
using pagora::app::ProjectMenuItems;
using pagora::app::build_application;
using pagora::app::project_menu_item_ids;

namespace pagora::ipc {
namespace {

using testing::DispatcherTest;
using Answer = testing::DispatchAnswer;

Answer call(Dispatcher& dispatcher, const std::string& name, const std::string& args) {
    return testing::dispatch_call(dispatcher, name, args);
}

TEST_F(DispatcherTest, AnswersTheShellTextsAndSkipsTheBody) {
    // Each case pairs a command and its arguments with the rejection text. Names are matched by
    // case, so `Join` is unknown. Where `projectId` and `count` are both wrong, the text names
    // `projectId`, the first in the declared order. `needs_state` shows that arguments are read
    // before states: without `value` the complaint is about the argument, and with it about the
    // state.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"Join", "{}"}, "Command Join not found"},
        {{"join", "{}"}, "invalid args `projectId` for command `join`: command join missing required key projectId"},
        {{"join", R"({"projectId": 5, "count": "x"})"},
         "invalid args `projectId` for command `join`: invalid type: integer `5`, expected a string"},
        {{"join", R"({"projectId": "p", "count": -2})"},
         "invalid args `count` for command `join`: invalid value: integer `-2`, expected u32"},
        {{"join", R"({"projectId": "p", "count": null})"},
         "invalid args `count` for command `join`: invalid type: null, expected u32"},
        {{"needs_state", R"({"value": true})"},
         "state not managed for field `state` on command `needs_state`. You must call `.manage()` before using "
         "this command"},
        {{"needs_state", "{}"}, "invalid args `value` for command `needs_state`: command needs_state missing required key value"},
    };
    for (const auto& [request, text] : cases) {
        Answer answer = call(*dispatcher, request.first, request.second);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, json::Json(text)) << request.first << " " << request.second;
    }
    // Every case must be refused before the body; a single run of `join` or `needs_state` would
    // have raised the count.
    EXPECT_EQ(body_runs, 0);
}

TEST_F(DispatcherTest, OptionalNullAndAbsentAreTheSameAndExtraKeysAreIgnored) {
    EXPECT_EQ(call(*dispatcher, "join", R"({"projectId": "p", "count": 2})").value, "p:2:-");
    // A null label reads as no label, hence the `-`, and the unknown key `x` causes no error.
    EXPECT_EQ(call(*dispatcher, "join", R"({"projectId": "p", "count": 2, "label": null, "x": 1})").value, "p:2:-");
    EXPECT_EQ(call(*dispatcher, "join", R"({"projectId": "p", "count": 2, "label": "L"})").value, "p:2:L");
}

TEST_F(DispatcherTest, CommandErrorsTravelAsTheirJsonForm) {
    Answer answer = call(*dispatcher, "fail", "{}");
    EXPECT_FALSE(answer.ok);
    // The whole JSON is compared, so the type, the message and the order of the two keys are all
    // fixed here.
    EXPECT_EQ(json::dump(answer.value), R"({"type":"not_found","message":"Project not found at path: p1"})");
}

TEST_F(DispatcherTest, AWrittenAnswerTravelsAsItsTextOrIsReadBack) {
    const CommandRow* row = registry.find("written");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->answer, "string[]");
    // The quote, the accented letter and the control character all need care in JSON, so the
    // written text is compared with what the ordinary dump gives for the same two strings.
    std::string expected = json::dump(json::Json::array({"a\"b", "\u00e9\x01"}));

    // A caller that takes values gets the text read back; one that takes text gets it as written.
    EXPECT_EQ(json::dump(call(*dispatcher, "written", R"({"label": "a\"b"})").value), expected);
    std::promise<std::string> text;
    Call request;
    request.command = "written";
    request.arguments = std::make_shared<const json::Document>(json::parse(R"({"label": "a\"b"})"));
    // The prefixes `value ` and `rejected ` make the final comparison fail if the answer comes by
    // a callback other than `resolve_text`.
    request.reply.resolve = [&text](const json::Json& value) { text.set_value("value " + json::dump(value)); };
    request.reply.resolve_text = [&text](std::string&& written) { text.set_value(std::move(written)); };
    request.reply.reject = [&text](const json::Json& value) { text.set_value("rejected " + json::dump(value)); };
    // The callbacks refer to the local `text`, so the test has to wait on this future before it
    // returns.
    auto answered = text.get_future();
    dispatcher->dispatch_or_reject(std::move(request));
    EXPECT_EQ(answered.get(), expected);
}

TEST_F(DispatcherTest, TasksRunBesideEachOtherAndBesideTheCommandThread) {
    // The launch policy forces a real thread; a deferred call would not start until `first.get()`.
    auto first = std::async(std::launch::async, [&] { return call(*dispatcher, "slow_task", R"({"wait": true})"); });
    // The first task is blocked; a second task and a within-call command still answer.
    EXPECT_EQ(call(*dispatcher, "slow_task", R"({"wait": false})").value, "done");
    EXPECT_EQ(call(*dispatcher, "join", R"({"projectId": "p", "count": 1})").value, "p:1:-");
    // The release must come before `first.get()`, which would otherwise wait forever. The checks
    // above are EXPECTs, so a failed one still reaches this line.
    release.set_value();
    EXPECT_EQ(first.get().value, "done");
}

TEST(ShellCommands, VersionOpenedFilesAndMenu) {
    auto app = build_application(false);
    EXPECT_EQ(call(*app->dispatcher, "get_app_version", "{}").value, "1.0.1");

    app->states.find<OpenedFiles>()->paths = {"/a.pagora", "/b.pagora"};
    EXPECT_EQ(json::dump(call(*app->dispatcher, "get_opened_files", "{}").value), R"(["/a.pagora","/b.pagora"])");
    // Reading the opened files also takes them, so the same call now answers an empty list.
    EXPECT_EQ(json::dump(call(*app->dispatcher, "get_opened_files", "{}").value), "[]");

    // Without a menu the state is missing; once registered, every item follows the flag.
    Answer missing = call(*app->dispatcher, "set_project_menu_enabled", R"({"enabled": true})");
    // `rfind` with position 0 looks at the start alone, so this tests a prefix and leaves the rest
    // of the text open.
    EXPECT_EQ(missing.value.get<std::string>().rfind("state not managed for field", 0), 0u);
    std::vector<std::pair<std::string, bool>> switched;
    auto menu = std::make_shared<ProjectMenuItems>();
    for (const auto& id : project_menu_item_ids()) {
        // Each item's switch records its id and the flag instead of touching a real menu; the
        // empty optional it returns goes with a call that succeeds.
        menu->items.push_back({id, [&switched, id](bool enabled) {
                                   switched.emplace_back(id, enabled);
                                   return std::optional<std::string>();
                               }});
    }
    app->states.manage(menu);
    EXPECT_TRUE(call(*app->dispatcher, "set_project_menu_enabled", R"({"enabled": true})").ok);
    // The size is an ASSERT because `front` and `back` on an empty list would be undefined.
    ASSERT_EQ(switched.size(), 6u);
    EXPECT_EQ(switched.front(), std::make_pair(std::string("file-save"), true));
    EXPECT_EQ(switched.back(), std::make_pair(std::string("export-dialog"), true));
}

}  // namespace
}  // namespace pagora::ipc
