/*
 * Gathers labelled steps and turns them into JSON, with times measured on the steady clock from
 * the tracer's start, so a step's elapsed_ms is a running total and not its own duration.
 */
#include "chat_turn/tracer.h"

namespace pagora::chat_turn {

std::uint64_t elapsed_ms_since(std::chrono::steady_clock::time_point since) {
    auto elapsed = std::chrono::steady_clock::now() - since;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void record_trace_step(Tracer& tracer, std::string label, nlohmann::json data) {
    tracer.steps.push_back(TraceStep{std::move(label), std::move(data), elapsed_ms_since(tracer.started)});
}

nlohmann::json trace_to_json(const Tracer& tracer) {
    nlohmann::json steps = nlohmann::json::array();
    for (const TraceStep& step : tracer.steps) {
        steps.push_back({{"label", step.label}, {"data", step.data}, {"elapsed_ms", step.elapsed_ms}});
    }
    // The total is taken at this moment, so a trace converted again later in the turn can show a
    // larger one.
    return {{"steps", std::move(steps)}, {"total_ms", elapsed_ms_since(tracer.started)}};
}

}  // namespace pagora::chat_turn
