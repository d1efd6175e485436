/// The part of an HTTP request head that the loopback server's guard reads, and the parser that takes
/// it from raw bytes before the HTTP library sees the connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagora::ipc {

/// The header that carries the per-run token on command calls.
inline constexpr const char* token_header = "X-Pagora-Token";

/// What the guard looks at in a request: the decoded path, the first Host, Origin, token header and
/// Cookie, and the first "token" query parameter.
struct RequestHead {
    std::string path;
    std::string host;
    std::optional<std::string> origin;
    std::optional<std::string> header_token;
    std::optional<std::string> query_token;
    std::string cookies;
};

/// Reads a head "METHOD TARGET VERSION\r\nName: value\r\n…\r\n\r\n" (the bytes up to and including the
/// blank line); nullopt when the request line is malformed. Header names compare without case; a line
/// without a colon is skipped.
std::optional<RequestHead> parse_request_head(std::string_view bytes);

/// Percent-decoding of a path or query part; a "%" not followed by two hex digits stays as it is.
std::string percent_decoded(std::string_view text, bool plus_is_space);

}  // namespace pagora::ipc
