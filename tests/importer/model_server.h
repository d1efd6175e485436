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
inline std::string words(std::size_t last, std::size_t first = 1) {
    std::string out;
    for (std::size_t index = first; index <= last; ++index) {
        if (!out.empty()) out += ' ';
        out += "w" + std::to_string(index);
    }
    return out;
}

inline int pass_of(const std::string& system_prompt) {
    for (int pass = 0; pass < 3; ++pass) {
        if (system_prompt == pass_prompt(static_cast<ExtractionPass>(pass))) return pass;
    }
    return -1;
}

/// An Ollama-like model server whose answers a script gives: per pass and per call of that pass.
struct ModelServer {
    struct Answer {
        int status = 200;
        std::string content;
    };
    using Script = std::function<Answer(int pass, int call)>;

    LoopbackServer server;
    Script script = [](int, int) { return Answer{200, "[]"}; };
    /// When set, each request waits (up to a few seconds) for three to be in flight.
    bool gather_three = false;
    std::mutex mutex;
    std::condition_variable changed;
    int in_flight = 0;
    int most_in_flight = 0;
    int calls[3] = {0, 0, 0};
    std::vector<nlohmann::json> bodies;

    ModelServer() {
        auto answer_chat = [this](const httplib::Request& request, httplib::Response& response) {
            nlohmann::json body = nlohmann::json::parse(request.body);
            int pass = pass_of(body["messages"][0]["content"]);
            int call = 0;
            {
                std::unique_lock lock(mutex);
                bodies.push_back(body);
                if (pass >= 0) call = calls[pass]++;
                most_in_flight = std::max(most_in_flight, ++in_flight);
                changed.notify_all();
                if (gather_three) changed.wait_for(lock, std::chrono::seconds(5), [this] { return most_in_flight >= 3; });
            }
            Answer answer = script(pass, call);
            response.status = answer.status;
            if (answer.status == 200) {
                response.set_content(nlohmann::json{{"done", true}, {"message", {{"content", answer.content}}}}.dump(),
                                     "application/json");
            } else {
                response.set_content(nlohmann::json{{"error", answer.content}}.dump(), "application/json");
            }
            std::lock_guard lock(mutex);
            --in_flight;
        };
        server.post("/api/chat", answer_chat);
        server.post("/v1/chat/completions", answer_chat);
        server.start();
    }
    int total_calls() {
        std::lock_guard lock(mutex);
        return calls[0] + calls[1] + calls[2];
    }
};

}  // namespace pagora::testing
