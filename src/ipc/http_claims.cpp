// The served pages' project claims and their answers to the end of the program.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <httplib.h>

#include "ipc/http_routes.h"
#include "ipc/project_claims.h"
#include "json/record.h"

namespace pagora::ipc {

namespace {

std::string text_member(const json::Document& body, const char* key) {
    const json::Node* node = body.syntax_error ? nullptr : body.root.find(key);
    return node && node->is_string() ? node->text : std::string();
}

void answer_holder(httplib::Response& response, const std::optional<ProjectClaim>& holder) {
    json::Json answer = json::Json::object();
    if (holder) {
        json::Json found = json::Json::object();
        found["window_label"] = holder->window_label;
        found["name"] = holder->name;
        answer["holder"] = std::move(found);
    } else {
        answer["holder"] = nullptr;
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(json::dump(answer), "application/json");
}

/// A body without the page's client id is refused: claims belong to pages.
bool read_body(const httplib::Request& request, httplib::Response& response, json::Document& body) {
    body = json::parse(request.body);
    if (body.syntax_error || !body.root.is_object() || text_member(body, "client").empty()) {
        response.status = 400;
        response.set_content("expected {\"client\": …}", "text/plain");
        return false;
    }
    return true;
}

}  // namespace

void add_claim_routes(httplib::Server& server, const std::shared_ptr<RouteContext>& context) {
    // Who holds a project, asked before opening it: {client, projectId?, filePath?} → {holder}.
    server.Post("/ipc/project-holder", [context](const httplib::Request& request, httplib::Response& response) {
        json::Document body;
        if (!read_body(request, response, body)) return;
        answer_holder(response, context->claims.holder(text_member(body, "client"), text_member(body, "projectId"),
                                                       text_member(body, "filePath")));
    });
    // What the page holds now, {client, window, sequence, projectId?, filePath?, name?} (no project lets
    // go) → the other page's claim on the same project, if any.
    server.Post("/ipc/project-claim", [context](const httplib::Request& request, httplib::Response& response) {
        json::Document body;
        if (!read_body(request, response, body)) return;
        ProjectClaim claim{text_member(body, "projectId"), text_member(body, "filePath"), text_member(body, "name"),
                           text_member(body, "window")};
        const json::Node* sequence = body.root.find("sequence");
        std::uint64_t count = sequence && sequence->type == json::Node::Type::number &&
                                      sequence->number == json::Node::Number::unsigned_int
                                  ? sequence->unsigned_value
                                  : 0;
        answer_holder(response, context->claims.hold(text_member(body, "client"), claim, count));
    });
    // The page's answer to the end of the program: {client, ok, error?}.
    server.Post("/ipc/closed", [context](const httplib::Request& request, httplib::Response& response) {
        json::Document body;
        if (!read_body(request, response, body)) return;
        const json::Node* ok = body.root.find("ok");
        bool written = ok && ok->type == json::Node::Type::boolean && ok->boolean;
        context->claims.report_closed(text_member(body, "client"), written, text_member(body, "error"));
        response.set_content("null", "application/json");
    });
}

}  // namespace pagora::ipc
