/*
 * Runs an HTTP server on a thread of its own, from construction until stop() or destruction.
 */
#include <chrono>
#include <thread>
#include <vector>

#include <httplib.h>

#include "index_bench.h"

namespace index_bench {

// Kept on the heap, so the references held by the route and the thread stay valid.
struct StubEmbedder::Running {
    httplib::Server server;
    std::vector<float> fixed = std::vector<float>(384, 0.05f);
    int port = 0;
    std::thread serving;
};

// The port is bound before the thread starts, so port() is known on return, and the wait ensures
// that stop() meets a running server.
StubEmbedder::StubEmbedder() : running_(std::make_unique<Running>()) {
    Running& stub = *running_;
    stub.server.Post("/api/embed", [&stub](const httplib::Request& request, httplib::Response& response) {
        response.set_content(fixed_embeddings_reply(request.body, stub.fixed), "application/json");
    });
    stub.port = stub.server.bind_to_any_port("127.0.0.1");
    stub.serving = std::thread([&stub] { stub.server.listen_after_bind(); });
    while (!stub.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StubEmbedder::~StubEmbedder() { stop(); }

int StubEmbedder::port() const { return running_->port; }

// Stopping ends the listening call, which lets the join return. A second call, such as the
// destructor's, finds nothing to join.
void StubEmbedder::stop() {
    if (!running_->serving.joinable()) return;
    running_->server.stop();
    running_->serving.join();
}

}  // namespace index_bench
