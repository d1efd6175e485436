#include "ipc/http_routes.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <future>
#include <memory>

#include <fmt/format.h>
#include <httplib.h>

#include "files/asset_scope.h"
#include "ipc/client_queues.h"
#include "ipc/http_calls.h"
#include "ipc/http_gate.h"
#include "ipc/ui_assets.h"
#include "json/record.h"

using pagora::files::asset_mime_type;
using pagora::files::project_asset_in_scope;

namespace pagora::ipc {

namespace {

RequestHead head_of(const httplib::Request& request) {
    RequestHead head;
    head.path = request.path;
    head.host = request.get_header_value("Host");
    if (request.has_header("Origin")) head.origin = request.get_header_value("Origin");
    if (request.has_header(token_header)) head.header_token = request.get_header_value(token_header);
    if (request.has_param("token")) head.query_token = request.get_param_value("token");
    head.cookies = request.get_header_value("Cookie");
    return head;
}

void serve_asset(const RouteContext& context, const httplib::Request& request, httplib::Response& response) {
    std::string path = request.path == "/" ? "/index.html" : request.path;
    const ui::Asset* asset = ui::find_asset(path);
    if (!asset && path.find('.') == std::string::npos) asset = ui::find_asset("/index.html");
    if (!asset) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    if (request.has_param("token")) {
        response.set_header("Set-Cookie",
                            fmt::format("{}={}; HttpOnly; SameSite=Strict; Path=/", token_cookie, context.token));
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(reinterpret_cast<const char*>(asset->data), asset->size, std::string(asset->mime));
}

/// "/asset?path=<absolute path>": an image of a project's assets folder (covers, entity images).
void serve_data_file(const httplib::Request& request, httplib::Response& response) {
    auto file = project_asset_in_scope(request.get_param_value("path"));
    std::ifstream in(file ? *file : std::filesystem::path(), std::ios::binary);
    if (!file || !in) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    response.set_header("Cache-Control", "no-store");
    response.set_content(body, asset_mime_type(*file));
}

/// Answers at once with every message waiting for the page (a JSON array, possibly empty). The page
/// polls again at once after messages and after a short pause otherwise, so it never holds a request
/// open and a loaded page goes idle. The header `through_header` carries the push count the answer covers.
void poll(const RouteContext& context, const httplib::Request& request, httplib::Response& response) {
    std::uint64_t through = 0;
    std::string body = context.queues.poll(request.get_param_value("client"), &through);
    response.set_header(through_header, std::to_string(through));
    response.set_header("Cache-Control", "no-store");
    response.set_content(body, "application/json");
}

}  // namespace

void add_routes(httplib::Server& server, RouteContext context) {
    auto shared = std::make_shared<RouteContext>(std::move(context));
    server.set_pre_routing_handler([shared](const httplib::Request& request, httplib::Response& response) {
        // The library would compress every answer at brotli's slowest setting (seconds for the page's
        // script or a preview's pages); over a loopback connection plain bytes are the fastest. The
        // request is the server's own object, so dropping the header before the answer is written is sound.
        const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
        if (authorized(head_of(request), shared->port, shared->token)) return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        response.set_header("Connection", "close");
        response.set_content(refusal_text, "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/ipc/poll", [shared](const httplib::Request& request, httplib::Response& response) {
        poll(*shared, request, response);
    });
    server.Get("/ipc/shell", [shared](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(shared->page_shell ? shared->page_shell() : "null", "application/json");
    });
    server.Post("/ipc/invoke", [shared](const httplib::Request& request, httplib::Response& response) {
        invoke(*shared, request, response);
    });
    server.Post("/ipc/emit", [shared](const httplib::Request& request, httplib::Response& response) {
        emit(*shared, request, response);
    });
    add_claim_routes(server, shared);
    server.Get("/asset", [](const httplib::Request& request, httplib::Response& response) {
        serve_data_file(request, response);
    });
    server.Get(R"(/.*)", [shared](const httplib::Request& request, httplib::Response& response) {
        serve_asset(*shared, request, response);
    });
}

}  // namespace pagora::ipc
