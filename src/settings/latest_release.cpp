/*
 * Asks the maker's web service for its latest release and passes on the version text. The answer
 * is checked step by step, from transport and status to JSON and field, and the first failed check
 * gives nullopt.
 */
#include "settings/latest_release.h"

#include <chrono>

#include <spdlog/spdlog.h>

#include "json/document.h"
#include "net/http_client.h"
#include "settings/service_addresses.h"

using pagora::net::HttpClient;
using pagora::net::HttpError;
using pagora::net::HttpLimits;
using pagora::net::HttpRequest;
using pagora::net::HttpResponse;

namespace pagora::settings {

using namespace std::chrono_literals;

std::optional<std::string> latest_published_version() {
    HttpRequest request;
    request.url = maker_service_base_url() + "/api/latest-release";
    HttpResponse response;
    try {
        response = HttpClient(HttpLimits{10s, 30s}).send(request);
    } catch (const HttpError& error) {
        // Only a failed request is logged; a bad status or a malformed answer returns without a
        // message.
        spdlog::info("[updater] Latest release unknown: {}", error.what());
        return std::nullopt;
    }
    if (!response.success()) return std::nullopt;
    json::Document answer = json::parse(std::move(response.body));
    if (answer.syntax_error || !answer.root.is_object()) return std::nullopt;
    const json::Node* version = answer.root.find("version");
    // The version is not parsed here: a non-empty string of any form passes these checks.
    if (!version || !version->is_string() || version->text.empty() || version->incomplete) return std::nullopt;
    return version->text;
}

}  // namespace pagora::settings
