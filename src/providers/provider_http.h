/// The HTTP steps every provider request shares: headers, sending, and reading a reply body.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/record.h"
#include "providers/provider_error.h"
#include "net/http_client.h"

namespace pagora::providers {

/// The HTTP client's text for a body that does not decode as the expected reply record.
inline constexpr const char* decode_error_text = "error decoding response body";

/// A POST of `body` as JSON to `url`.
net::HttpRequest json_post(std::string url, std::string body);

/// Adds one header. A value the header cannot carry (a line break or another control character but
/// tab) makes sending the request fail before anything reaches the network.
net::HttpRequest& with_header(net::HttpRequest& request, std::string name, std::string value);
/// Adds a header that carries a key or token; the request then follows no redirect, so the
/// credential never travels to another address.
net::HttpRequest& with_credential(net::HttpRequest& request, std::string name, std::string value);
/// Adds "Authorization" with "Bearer " and the key, as a credential.
net::HttpRequest& with_bearer_auth(net::HttpRequest& request, const std::string& api_key);

/// The request with "content-type: application/json" unless it names a content type already.
net::HttpRequest with_json_content_type(net::HttpRequest request);

/// Sends the request; a failure before the status arrived is the `Http` error with the client's text.
/// When the status had arrived (the body broke off), the status is kept and the body is empty, so a
/// failing status still maps by its status and a successful one fails as unreadable.
struct SentReply {
    long status = 0;
    std::string body;
    /// The client's text when the body could not be read whole.
    std::optional<std::string> body_error;
    bool success() const { return status >= 200 && status < 300; }
};
SentReply send_provider_request(const net::HttpClient& client, const net::HttpRequest& request);

/// The body as text, invalid UTF-8 replaced by U+FFFD; an unread body is the empty text.
std::string read_response_text(const SentReply& reply);

/// Reads a successful reply's body as T; an unreadable body or any decode fault is `Parse`.
template <json::Readable T>
T read_reply(const SentReply& reply) {
    if (reply.body_error) throw ProviderError::parse(*reply.body_error);
    try {
        return json::from_text<T>(reply.body);
    } catch (const json::Error&) {
        throw ProviderError::parse(decode_error_text);
    }
}

/// Reads an error reply's text as T, or nothing when it does not decode.
template <json::Readable T>
std::optional<T> read_error_reply(const std::string& text) {
    try {
        return json::from_text<T>(text);
    } catch (const json::Error&) {
        return std::nullopt;
    }
}

}  // namespace pagora::providers
