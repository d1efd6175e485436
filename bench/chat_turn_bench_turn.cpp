/*
 * Runs one chat turn by handing a hand-built call to the dispatcher, and turns the trace it
 * reports into plain steps. The channel keeps the trace while the command runs; afterwards the
 * turn's messages are deleted, and the trace is written out as text and parsed again to be read.
 */
#include <cstdio>

#include "database/connection.h"
#include "ipc/dispatcher.h"
#include "json/document.h"
#include "json/record.h"

#include "chat_turn_bench_commands.h"

using pagora::db::open_project_database;

namespace turn_bench {

using namespace pagora;

TurnRun ChatTurns::run(const std::string& project_id, const std::string& group_id) {
    const ipc::CommandRow* row = commands_->row;
    // The ids are uuids, written as they are.
    const std::string args = R"({"projectId":")" + project_id + R"(","groupId":")" + group_id +
                             R"(","message":"How does @[Character:Person 3] feel when the tide turns?",)"
                             R"("history":[],"mentions":["Person 3"],"onEvent":1})";
    json::Json trace;
    ipc::Call call;
    call.command = row->name;
    call.arguments = std::make_shared<const json::Document>(json::parse(args));
    call.reply.resolve = [](const json::Json&) {};
    call.reply.reject = [](const json::Json& error) { std::fprintf(stderr, "%s\n", json::dump(error).c_str()); };
    // Whatever channel the command asks for, it gets one that keeps only `trace` events; a later
    // one replaces the earlier. It writes to a local by reference, so it must not be used after
    // this method returns.
    call.channels = [&](const json::Node*, ipc::Channel& out) {
        out = ipc::Channel([&](const json::Json& event) {
            if (event["type"] == "trace") trace = event["data"];
        });
        return true;
    };
    TurnRun run;
    // Started after the arguments are built, so preparing the call is not counted.
    run.started = Clock::now();
    ipc::Dispatcher::run_now(*row, call, commands_->states);
    {
        // The conversation stays as built, so every turn plans its summary the same way.
        SQLite::Database db = open_project_database(project_id);
        // The stamps compare as text: the built messages start with 2026-01-01T and sort below the
        // limit, so they stay.
        db.exec("DELETE FROM chat_messages WHERE created_at > '2026-01-02'");
    }
    // The trace read back from its text, through the tree reader.
    const json::Document read = json::parse(json::dump(trace));
    const json::Node* steps = read.root.is_object() ? read.root.find("steps") : nullptr;
    // Without a trace the run still carries its start time, with no steps.
    if (!steps || !steps->is_array()) return run;
    for (const json::Node& step : steps->items) {
        TraceStep& out = run.steps.emplace_back();
        out.label = step.find("label")->text;
        const json::Node& at = *step.find("elapsed_ms");
        // The parser keeps a number in the field for its kind, so each kind is read from its own:
        // 12.5 comes from `float_value`, a whole number from one of the integer fields.
        out.elapsed_ms = at.number == json::Node::Number::floating      ? at.float_value
                         : at.number == json::Node::Number::signed_int ? static_cast<double>(at.signed_value)
                                                                        : static_cast<double>(at.unsigned_value);
        if (out.label.ends_with("_error")) {
            const json::Node* data = step.find("data");
            out.error_data = data ? json::dump(json::to_json_value(*data)) : "null";
        }
    }
    return run;
}

}  // namespace turn_bench
