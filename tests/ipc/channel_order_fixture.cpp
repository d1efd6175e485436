/*
 * Builds a served back end whose one command, `send_numbers`, runs as a task and sends the numbers
 * 0 to count - 1 before it returns the count. The constructor registers the command, then binds
 * and serves on a thread of its own; the destructor stops the server before it joins that thread.
 */
#include "ipc/channel_order_fixture.h"

#include <chrono>
#include <cstdint>

#include "ipc/command.h"
#include "ipc/http_routes.h"

namespace pagora::testing {

CountingServer::CountingServer() {
    using namespace ipc;
    app_.registry.add(command("send_numbers", RunMode::task, {"count", "onEvent"},
                              [](std::uint64_t count, Channel events) {
                                  for (std::uint64_t number = 0; number < count; ++number) {
                                      events.send_event("number", number);
                                  }
                                  return count;
                              }));
    app_.dispatcher = std::make_unique<Dispatcher>(app_.registry, app_.states);
    server_ = std::make_unique<HttpServer>(app_, ServeOptions{});
    // The thread is started only after a successful bind, so a joinable thread doubles as the sign
    // of a bound server.
    if (server_->bind()) thread_ = std::thread([this] { server_->serve(); });
}

CountingServer::~CountingServer() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string CountingServer::token() const {
    std::string address = server_->address();
    // The 6 is the length of `token=`; everything after it in the address is taken as the token.
    return address.substr(address.find("token=") + 6);
}

httplib::Client CountingServer::client() const {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_connection_timeout(std::chrono::seconds(30));
    client.set_read_timeout(std::chrono::seconds(30));
    client.set_default_headers({{"X-Pagora-Token", token()}});
    return client;
}

}  // namespace pagora::testing
