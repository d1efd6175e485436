/// The loopback server's routes: the guard before every route, commands, emitted events, the event
/// queue's poll, the page shell, project assets and the interface's own files.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace pagora::ipc {

struct Application;
class ClientQueues;
class ProjectClaims;

/// The poll answer's header with the push count it covers (ClientQueues::pushed); a call that streamed
/// on a channel carries the count reached when it finished in the same header of its answer.
inline constexpr const char* through_header = "X-Pagora-Through";

/// What the routes need of the server; every member outlives the routes.
struct RouteContext {
    Application& app;
    ClientQueues& queues;
    const std::string& token;
    const int& port;  ///< set once bound, before the first request
    std::function<std::string()> page_shell;
    ProjectClaims& claims;
};

void add_routes(httplib::Server& server, RouteContext context);

/// "/ipc/project-holder", "/ipc/project-claim" and "/ipc/closed": which page holds which project, and a
/// page's answer to the end of the program (http_claims.cpp).
void add_claim_routes(httplib::Server& server, const std::shared_ptr<RouteContext>& context);

}  // namespace pagora::ipc
