/*
 * Sends version-history commands through the dispatcher as JSON, instead of calling their
 * functions directly. The call method turns the two reply callbacks into one blocking Answer, ok
 * adds the expectation of success, and history and snapshot use ok with this project's id filled
 * in.
 */
#include "vcs/version_history_commands_fixture.h"

#include <cstdlib>
#include <future>

#include "base/app_error.h"
#include "ipc/dispatcher.h"
#include "json/record.h"
#include "vcs/version_history_commands.h"
#include "vcs_fixture.h"

namespace pagora::vcs::testing {

void VersionHistoryCommands::SetUp() {
    WorkingDirTest::SetUp();
    // Commands receive only a project id. With the data folder set to base, that id leads to
    // base/projects/<id>, which is dir.
    setenv("PAGORA_DATA_DIR", base.c_str(), 1);
    project_id = dir.filename().string();
    register_version_history_commands(registry);
    dispatcher = std::make_unique<ipc::Dispatcher>(registry, states, true);
}

Answer VersionHistoryCommands::call(const std::string& name, const json::Json& args) {
    // Both callbacks share this promise, and the shared pointer keeps it alive for whichever one
    // runs. A second reply would make set_value throw.
    auto promise = std::make_shared<std::promise<Answer>>();
    ipc::Call request;
    request.command = name;
    request.arguments = std::make_shared<const json::Document>(json::parse(args.dump()));
    request.reply.resolve = [promise](const json::Json& value) { promise->set_value({true, value}); };
    request.reply.reject = [promise](const json::Json& value) { promise->set_value({false, value}); };
    auto future = promise->get_future();
    dispatcher->dispatch_or_reject(std::move(request));
    // There is no timeout, so a command that never replies hangs the test.
    return future.get();
}

json::Json VersionHistoryCommands::ok(const std::string& name, const json::Json& args) {
    Answer answer = call(name, args);
    // This does not stop the test: after a failure the error value is still returned to the
    // caller.
    EXPECT_TRUE(answer.ok) << name << ": " << answer.value.dump();
    return answer.value;
}

json::Json VersionHistoryCommands::history(const std::string& path, std::optional<int> max_count) {
    json::Json args = {{"projectId", project_id}, {"scenePath", path}};
    if (max_count) args["maxCount"] = *max_count;
    return ok("get_scene_history", args);
}

std::vector<std::string> VersionHistoryCommands::messages(const json::Json& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry["message"].get<std::string>());
    return out;
}

std::string VersionHistoryCommands::snapshot(const std::string& message) {
    return ok("commit_all_changes", {{"projectId", project_id}, {"message", message}}).get<std::string>();
}

}  // namespace pagora::vcs::testing
