/// The turn's trace: labelled diagnostic steps with the milliseconds since the turn started.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pagora::chat_turn {

struct TraceStep {
    std::string label;
    nlohmann::json data;
    std::uint64_t elapsed_ms = 0;
};

struct Tracer {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::vector<TraceStep> steps;
};

/// Whole milliseconds (truncated) from `since` to now.
std::uint64_t elapsed_ms_since(std::chrono::steady_clock::time_point since);

void record_trace_step(Tracer& tracer, std::string label, nlohmann::json data);

/// {"steps": [{"data", "elapsed_ms", "label"}, …], "total_ms": n}
nlohmann::json trace_to_json(const Tracer& tracer);

}  // namespace pagora::chat_turn
