/*
 * Answers chat requests from a script, so extraction tests need no real model. The handler parses
 * the body, tells the pass from the system prompt, does its bookkeeping under the mutex, then
 * calls the script with the lock released and sends what it returns.
 */
#include "importer/model_server.h"

namespace pagora::testing {

std::string words(std::size_t last, std::size_t first) {
    std::string out;
    for (std::size_t index = first; index <= last; ++index) {
        if (!out.empty()) out += ' ';
        out += "w" + std::to_string(index);
    }
    return out;
}

int pass_of(const std::string& system_prompt) {
    for (int pass = 0; pass < 3; ++pass) {
        if (system_prompt == pass_prompt(static_cast<ExtractionPass>(pass))) return pass;
    }
    return -1;
}

ModelServer::ModelServer() : script([](int, int) { return Answer{200, "[]"}; }) {
    auto answer_chat = [this](const httplib::Request& request, httplib::Response& response) {
        nlohmann::json body = nlohmann::json::parse(request.body);
        int pass = pass_of(body["messages"][0]["content"]);
        int call = 0;
        {
            std::unique_lock lock(mutex);
            bodies.push_back(body);
            // The script gets the count before the increment, so a pass's first call is 0. A
            // prompt that matches no pass also gets 0 and stays out of total_calls.
            if (pass >= 0) call = calls[pass]++;
            most_in_flight = std::max(most_in_flight, ++in_flight);
            changed.notify_all();
            // Once three have met, most_in_flight stays at 3 or more, so later requests don't
            // wait.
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

int ModelServer::total_calls() {
    std::lock_guard lock(mutex);
    return calls[0] + calls[1] + calls[2];
}

}  // namespace pagora::testing
