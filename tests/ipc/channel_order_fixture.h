/// A served back end with one task command that sends numbered events on its channel.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "ipc/back_end.h"
#include "ipc/http_transport.h"

namespace pagora::testing {

/// A server with one task command that sends `count` numbered events on its channel, then answers.
class CountingServer {
public:
    CountingServer();
    ~CountingServer();

    bool bound() const { return thread_.joinable(); }
    std::string token() const;
    httplib::Client client() const;

private:
    ipc::Application app_;
    std::unique_ptr<ipc::HttpServer> server_;
    std::thread thread_;
};

}  // namespace pagora::testing
