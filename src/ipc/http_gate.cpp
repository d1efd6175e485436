/*
 * Decides from raw bytes whether a connection may go on, without touching a socket. judge_head
 * looks for the end of the head, parses it and asks authorized about host, origin and token.
 * announced_body reads separately how long the body will be, and gate_answer renders a refusing
 * verdict as a complete HTTP response.
 */
#include "ipc/http_gate.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <sodium.h>

namespace pagora::ipc {

bool same_secret(const std::string& given, const std::string& token) {
    // The sizes must be equal first, because sodium_memcmp reads token.size() bytes from both
    // buffers.
    return given.size() == token.size() && sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

std::string cookie_value(const std::string& cookies, const std::string& name) {
    std::size_t pos = 0;
    while (pos < cookies.size()) {
        std::size_t end = cookies.find(';', pos);
        if (end == std::string::npos) end = cookies.size();
        std::string pair = cookies.substr(pos, end - pos);
        std::size_t start = pair.find_first_not_of(' ');
        if (start != std::string::npos) pair = pair.substr(start);
        // Matching the name with its "=" keeps pagora_token from matching a cookie called
        // pagora_token2. In "a=1; pagora_token=x" the second pair loses its leading space and
        // yields "x"; the first match wins.
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

bool authorized(const RequestHead& head, int port, const std::string& token) {
    std::string own_ip = fmt::format("127.0.0.1:{}", port);
    std::string own_name = fmt::format("localhost:{}", port);
    // The host must match including the port, so a page loaded under another name is refused even
    // if that name resolves to loopback.
    if (head.host != own_ip && head.host != own_name) return false;
    // A missing Origin passes, since browsers leave it out of ordinary same-origin GET requests;
    // one that is present must be ours.
    if (head.origin && *head.origin != "http://" + own_ip && *head.origin != "http://" + own_name) return false;
    auto matches = [&token](const std::optional<std::string>& given) { return given && same_secret(*given, token); };
    if (head.path == "/ipc/invoke" || head.path == "/ipc/emit" || head.path == "/ipc/project-holder" ||
        head.path == "/ipc/project-claim" || head.path == "/ipc/closed") {
        return matches(head.header_token);
    }
    // Every other /ipc/ path takes the token from the query alone. A new route that should take it
    // in the header has to join the list above, or its calls are refused.
    if (head.path.rfind("/ipc/", 0) == 0) return matches(head.query_token);
    return matches(head.header_token) || matches(head.query_token) ||
           same_secret(cookie_value(head.cookies, token_cookie), token);
}

AnnouncedBody announced_body(std::string_view head) {
    AnnouncedBody body;
    std::optional<std::uint64_t> length;
    // Skips the request line: headers start after the first line break.
    std::size_t line_start = head.find("\r\n");
    while (line_start != std::string_view::npos) {
        line_start += 2;
        std::size_t line_end = head.find("\r\n", line_start);
        std::string_view line = head.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                                                         : line_end - line_start);
        // Advanced before the checks below, so that a line skipped by continue cannot be read
        // again forever.
        line_start = line_end;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name(line.substr(0, colon));
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (name == "transfer-encoding") {
            body.chunked = true;
        } else if (name == "content-length") {
            std::uint64_t number = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            // The whole value must be digits that fit 64 bits: "+5", "5, 5" and an overflowing
            // number are invalid. A repeated header is accepted only if it gives the same number.
            if (value.empty() || error != std::errc() || end != value.data() + value.size() || (length && *length != number)) {
                body.valid = false;
                return body;
            }
            length = number;
        }
    }
    body.length = length.value_or(0);
    return body;
}

GateVerdict judge_head(std::string_view received, int port, const std::string& token, std::size_t searched_from) {
    // The four-byte end can be split between two arrivals. If 100 bytes end in "\r\n\r" and "\n"
    // follows, a search from 100 misses it and one from 97 finds it, so callers must step back
    // three bytes.
    std::size_t end = received.find("\r\n\r\n", searched_from);
    // Exactly 16384 bytes without an end still wait; one more is refused.
    if (end == std::string_view::npos) return received.size() <= head_limit ? GateVerdict::wait : GateVerdict::too_large;
    auto head = parse_request_head(received.substr(0, end + 4));
    if (!head) return GateVerdict::bad_request;
    return authorized(*head, port, token) ? GateVerdict::admit : GateVerdict::forbidden;
}

std::string gate_answer(GateVerdict verdict, const std::string& policy) {
    int status = 0;
    const char* reason = "";
    std::string_view body;
    switch (verdict) {
    case GateVerdict::too_large:
        status = 431;
        reason = "Request Header Fields Too Large";
        break;
    case GateVerdict::bad_request:
        status = 400;
        reason = "Bad Request";
        break;
    case GateVerdict::forbidden:
        status = 403;
        reason = "Forbidden";
        body = refusal_text;
        break;
    case GateVerdict::late:
        status = 408;
        reason = "Request Timeout";
        break;
    case GateVerdict::body_too_large:
        status = 413;
        reason = "Payload Too Large";
        body = "Pagora: the request body is larger than the server takes.";
        break;
    case GateVerdict::busy:
        status = 503;
        reason = "Service Unavailable";
        break;
    case GateVerdict::wait:
    case GateVerdict::admit:
        // These two verdicts refuse nothing, so there is no answer to send.
        return {};
    }
    return fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\n"
        "Content-Security-Policy: {}\r\nConnection: close\r\n\r\n{}",
        status, reason, body.size(), policy, body);
}

}  // namespace pagora::ipc
