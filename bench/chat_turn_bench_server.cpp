/*
 * Runs an HTTP server on a thread of its own and gives canned replies to chat and embedding
 * requests. Chat requests are told apart by phrases in their body, and only one that is neither
 * the summariser's nor the router's sets the arrival time. That time is written by a handler and
 * read by the bench, so a mutex guards it.
 */
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

#include "chat_turn_bench.h"

namespace turn_bench {

struct LoopbackOllama::Running {
    mutable std::mutex mutex;
    Clock::time_point arrived;
    httplib::Server server;
    int port = 0;
    std::thread listener;
};

LoopbackOllama::LoopbackOllama() : running_(std::make_unique<Running>()) {
    // The handlers and the listener thread keep this reference; it stays valid because `Running`
    // lives on the heap until the destructor has stopped the server.
    Running& state = *running_;
    state.server.Post("/api/chat", [&state](const httplib::Request& request, httplib::Response& response) {
        if (request.body.find("You are summarising a conversation") != std::string::npos) {
            response.set_content(R"({"message":{"role":"assistant","content":"The author discussed the tides."},"done":true})",
                                 "application/json");
            return;
        }
        if (request.body.find("classify_intent") != std::string::npos) {
            response.set_content(
                R"({"message":{"role":"assistant","content":"","tool_calls":[{"function":{"name":"classify_intent",)"
                R"("arguments":{"task_type":"question","tone":"conversational","retrieval_mode":"semantic",)"
                R"("search_queries":["tide","harbour master"],"structural_refs":[],"write_action":false,)"
                R"("title":"The Tide"}}}]},"done":true})",
                "application/json");
            return;
        }
        {
            // Taken before the reply is written, so the time marks the request's arrival.
            std::lock_guard lock(state.mutex);
            state.arrived = Clock::now();
        }
        response.set_content("{\"message\":{\"role\":\"assistant\",\"content\":\"Fine.\"},\"done\":true}\n",
                             "application/x-ndjson");
    });
    state.server.Post("/api/embed", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(embeddings_reply(request.body), "application/json");
    });
    // Binding before the thread starts settles the port before anyone can ask for it.
    state.port = state.server.bind_to_any_port("127.0.0.1");
    state.listener = std::thread([&state] { state.server.listen_after_bind(); });
    while (!state.server.is_running()) std::this_thread::yield();
}

LoopbackOllama::~LoopbackOllama() { stop(); }

int LoopbackOllama::port() const { return running_->port; }

Clock::time_point LoopbackOllama::arrived() const {
    std::lock_guard lock(running_->mutex);
    return running_->arrived;
}

void LoopbackOllama::stop() {
    // After the join the thread is no longer joinable, so the destructor's call does nothing once
    // `stop` has run.
    if (!running_->listener.joinable()) return;
    running_->server.stop();
    running_->listener.join();
}

}  // namespace turn_bench
