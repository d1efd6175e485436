/// Runs commands through their registered rows on the calling thread, as a transport would.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ipc/command.h"
#include "ipc/dispatcher.h"
#include "ipc/states.h"
#include "json/document.h"
#include "json/record.h"

namespace pagora::testing {

struct Answer {
    bool ok = false;
    json::Json value;

    /// The "message" of a failure answer, or the plain text of a dispatcher refusal.
    std::string message() const {
        if (value.is_object() && value.contains("message")) return value["message"].get<std::string>();
        if (value.is_string()) return value.get<std::string>();
        return value.dump();
    }
};

/// Runs one command through its row on this thread, as a task worker would; its channel arguments
/// deliver their events to `on_event` when one is given.
inline Answer run_command(const ipc::Registry& registry, ipc::StateRegistry& states, const std::string& name,
                          const json::Json& args, std::function<void(const json::Json&)> on_event = {}) {
    Answer answer;
    const ipc::CommandRow* row = registry.find(name);
    if (!row) {
        ADD_FAILURE() << name << " is not registered";
        return answer;
    }
    ipc::Call request;
    request.command = name;
    request.arguments = std::make_shared<const json::Document>(json::parse(json::dump(args)));
    request.reply.resolve = [&](const json::Json& value) { answer = {true, value}; };
    request.reply.reject = [&](const json::Json& value) { answer = {false, value}; };
    if (on_event) {
        request.channels = [&on_event](const json::Node*, ipc::Channel& out) {
            out = ipc::Channel(on_event);
            return true;
        };
    }
    ipc::Dispatcher::run_now(*row, request, states);
    return answer;
}

/// A command table of the test's own and calls through it. Object arguments get "projectId" from
/// `project_for_calls` when they lack one and it is set.
class CommandCalls {
public:
    Answer call(const std::string& name, json::Json args = json::Json::object()) {
        if (args.is_object() && !args.contains("projectId") && !project_for_calls.empty()) {
            args["projectId"] = project_for_calls;
        }
        return run_command(registry, states, name, args);
    }

    /// A call that must succeed; answers its value.
    json::Json ok(const std::string& name, json::Json args = json::Json::object()) {
        Answer answer = call(name, std::move(args));
        EXPECT_TRUE(answer.ok) << name << ": " << answer.value.dump();
        return answer.value;
    }

    std::string project_for_calls;
    ipc::Registry registry;
    ipc::StateRegistry states;
};

}  // namespace pagora::testing
