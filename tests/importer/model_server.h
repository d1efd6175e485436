/// A scripted Ollama-like model server for the extraction tests: answers per pass and call, records
/// every request body and counts the requests in flight.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "importer/extraction_passes.h"
#include "support/loopback_server.h"

namespace pagora::testing {

using importer::ExtractionPass;
using importer::pass_prompt;

/// "w1 w2 … wN", or the words from `first` to `last` (1-based, both included).
std::string words(std::size_t last, std::size_t first = 1);

int pass_of(const std::string& system_prompt);

/// An Ollama-like model server whose answers a script gives: per pass and per call of that pass.
struct ModelServer {
    struct Answer {
        int status = 200;
        std::string content;
    };
    using Script = std::function<Answer(int pass, int call)>;

    LoopbackServer server;
    /// By default every call answers 200 "[]".
    Script script;
    /// When set, each request waits (up to a few seconds) for three to be in flight.
    bool gather_three = false;
    std::mutex mutex;
    std::condition_variable changed;
    int in_flight = 0;
    int most_in_flight = 0;
    int calls[3] = {0, 0, 0};
    std::vector<nlohmann::json> bodies;

    ModelServer();
    int total_calls();
};

}  // namespace pagora::testing
