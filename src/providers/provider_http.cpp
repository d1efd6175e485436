/*
 * Builds and sends the requests to the providers and sorts the outcomes. A request starts as
 * json_post, gains headers through the with_ functions, and goes out through
 * send_provider_request, which returns a SentReply whenever a status can be kept and throws
 * ProviderError otherwise. Callers therefore have to check the status and body_error themselves.
 */
#include "providers/provider_http.h"

#include <algorithm>
#include <cctype>

#include "text/utf8_text.h"

using pagora::net::HttpClient;
using pagora::net::HttpError;
using pagora::net::HttpRequest;
using pagora::net::HttpResponse;
using pagora::text::lossy_utf8;

namespace pagora::providers {

namespace {
constexpr std::string_view content_type = "content-type";
}  // namespace

// Sets no content type; with_json_content_type adds it at sending, so a caller can still name
// another one.
HttpRequest json_post(std::string url, std::string body) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = std::move(body);
    return request;
}

// Changes the given request and returns that same object, so calls can be chained. It appends
// without looking for an earlier header of the same name.
HttpRequest& with_header(HttpRequest& request, std::string name, std::string value) {
    request.headers.emplace_back(std::move(name), std::move(value));
    return request;
}

HttpRequest& with_credential(HttpRequest& request, std::string name, std::string value) {
    request.follow_redirects = false;
    return with_header(request, std::move(name), std::move(value));
}

HttpRequest& with_bearer_auth(HttpRequest& request, const std::string& api_key) {
    return with_credential(request, "Authorization", "Bearer " + api_key);
}

// Header names are compared without regard to case: "Content-Type" counts as present. Only the
// header's side is lowered, so the constant must stay in lower case. The request is taken by
// value, which leaves the caller's own untouched.
HttpRequest with_json_content_type(HttpRequest sent) {
    bool has_content_type = std::any_of(sent.headers.begin(), sent.headers.end(), [](const auto& header) {
        return std::equal(header.first.begin(), header.first.end(), content_type.begin(), content_type.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    });
    if (!has_content_type) sent.headers.emplace_back("content-type", "application/json");
    return sent;
}

SentReply send_provider_request(const HttpClient& client, const HttpRequest& request) {
    HttpRequest sent = with_json_content_type(request);
    try {
        HttpResponse response = client.send(sent);
        return SentReply{response.status, std::move(response.body), std::nullopt};
    } catch (const HttpError& error) {
        // A status of 0 means that none arrived. An oversized 500 thus becomes a reply with the
        // bound's message as its body, while an oversized 200 is not accepted here and goes on to
        // the checks below.
        bool failing_status = error.status() < 200 || error.status() >= 300;
        // A failing reply cut at its bound is told by its status, with the bound for its text.
        if (error.too_large() && error.status() != 0 && failing_status) {
            return SentReply{error.status(), error.what(), std::nullopt};
        }
        // Here body_error is set, so read_reply throws `Parse` for a 200 that broke off, while a
        // 503 can still be told by its status.
        if (error.during_body() && error.status() != 0) return SentReply{error.status(), {}, std::string(error.what())};
        throw ProviderError::http(error.what());
    }
}

std::string read_response_text(const SentReply& reply) { return lossy_utf8(reply.body); }

}  // namespace pagora::providers
