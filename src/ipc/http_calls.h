/// The loopback server's command and event routes, apart from the others for their weight.
#pragma once

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace pagora::ipc {

struct RouteContext;

/// "/ipc/invoke": {"cmd", "args", "client", "window"} dispatched, answered with {"ok", "value"}.
void invoke(const RouteContext& context, const httplib::Request& request, httplib::Response& response);
/// "/ipc/emit": {"event", "payload"} emitted on the application's events.
void emit(const RouteContext& context, const httplib::Request& request, httplib::Response& response);

}  // namespace pagora::ipc
