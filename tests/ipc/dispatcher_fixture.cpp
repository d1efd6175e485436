/*
 * Gives the dispatcher tests a small registry and a blocking way to call it. `SetUp` fills the
 * registry before it builds the dispatcher, and `dispatch_call` turns the callbacks of a request
 * into one returned answer. The commands cover argument reading, an error, a missing state, a task
 * that can be held and an answer already written as text.
 */
#include "ipc/dispatcher_fixture.h"

#include <optional>

#include "base/app_error.h"
#include "ipc/command.h"

namespace pagora::testing {
namespace {

// `SetUp` puts no state of this type into `states`, so `needs_state` is refused before its body
// runs.
struct Unregistered {};

}  // namespace

DispatchAnswer dispatch_call(ipc::Dispatcher& dispatcher, const std::string& name, const std::string& args) {
    // Both callbacks share the one promise, and whichever runs settles the call. A promise takes a
    // single value, so a second answer would throw.
    auto promise = std::make_shared<std::promise<DispatchAnswer>>();
    ipc::Call request;
    request.command = name;
    request.arguments = std::make_shared<const json::Document>(json::parse(args));
    request.reply.resolve = [promise](const json::Json& value) { promise->set_value({true, value}); };
    request.reply.reject = [promise](const json::Json& value) { promise->set_value({false, value}); };
    request.channels = [](const json::Node* node, ipc::Channel& out) {
        // An absent channel argument is reported as a failure; a present one gets a channel that
        // discards what is sent.
        if (!node) return false;
        out = ipc::Channel([](const json::Json&) {});
        return true;
    };
    auto future = promise->get_future();
    dispatcher.dispatch_or_reject(std::move(request));
    return future.get();
}

void DispatcherTest::SetUp() {
    using namespace ipc;
    registry.add(command("join", RunMode::within_call, {"projectId", "count", "label"},
                         [this](const std::string& project, std::uint32_t count, std::optional<std::string> label) {
                             ++body_runs;
                             return project + ":" + std::to_string(count) + ":" + label.value_or("-");
                         }));
    registry.add(command("fail", RunMode::within_call, {}, []() -> json::Json {
        throw AppError::not_found("p1");
    }));
    registry.add(command("needs_state", RunMode::within_call, {"value"},
                         [this](bool, Unregistered&) { ++body_runs; }));
    registry.add(command("slow_task", RunMode::task, {"wait"}, [this](bool wait) {
        // A promise gives out its future once, so a test may make just one call with `wait` true,
        // and must set `release` or that task never ends.
        if (wait) release.get_future().wait();
        return std::string("done");
    }));
    registry.add(command("written", RunMode::within_call, {"label"}, [](const std::string& label) {
        return json::written(std::vector<std::string>{label, "\u00e9\x01"});
    }));
    dispatcher = std::make_unique<Dispatcher>(registry, states);
}

}  // namespace pagora::testing
