/*
 * Turns one command into a blocking call: the argument text is parsed, a Call is built whose reply
 * callbacks print the answer and fulfil a promise with the exit status, and the function waits on
 * that promise after dispatching. The answer may therefore come from another thread.
 */
#include "ipc/cli_transport.h"

#include <cstdio>
#include <future>
#include <mutex>

#include "ipc/back_end.h"
#include "json/record.h"

namespace pagora::ipc {

int run_cli_call(Application& app, const std::string& command, const std::string& arguments_text) {
    // Empty text is read as an empty object. A syntax error is printed as a JSON string and gives
    // status 1 before anything is dispatched.
    json::Document args = json::parse(arguments_text.empty() ? std::string("{}") : arguments_text);
    if (args.syntax_error) {
        std::string text = "invalid JSON arguments: " + args.located(*args.syntax_error);
        std::printf("%s\n", json::dump(text).c_str());
        return 1;
    }
    auto print_mutex = std::make_shared<std::mutex>();
    std::promise<int> status;
    Call call;
    call.command = command;
    call.arguments = std::make_shared<const json::Document>(std::move(args));
    call.reply.resolve = [&status](const json::Json& value) {
        std::printf("%s\n", json::dump(value).c_str());
        std::fflush(stdout);
        status.set_value(0);
    };
    call.reply.resolve_text = [&status](std::string&& text) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        status.set_value(0);
    };
    call.reply.reject = [&status](const json::Json& value) {
        std::printf("%s\n", json::dump(value).c_str());
        std::fflush(stdout);
        status.set_value(1);
    };
    // Every channel argument, given or not, is written to stderr as JSON lines.
    call.channels = [print_mutex](const json::Node*, Channel& out) {
        // The sinks share ownership of the mutex, so a channel kept past this function still has
        // it.
        out = Channel([print_mutex](const json::Json& event) {
            std::lock_guard lock(*print_mutex);
            std::fprintf(stderr, "%s\n", json::dump(event).c_str());
            std::fflush(stderr);
        });
        return true;
    };
    auto answer = status.get_future();
    app.dispatcher->dispatch_or_reject(std::move(call));
    // Blocks until a reply callback has set the status; they hold the promise by reference, and it
    // can be set only once.
    return answer.get();
}

}  // namespace pagora::ipc
