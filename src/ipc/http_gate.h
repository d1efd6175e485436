/// The loopback server's guard, as pure functions over a request head: which requests may reach the
/// handlers, and what the gate answers a connection whose head it has read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ipc/http_request_head.h"

namespace pagora::ipc {

/// The cookie that the printed address sets, so the page's own asset requests carry the token.
inline constexpr const char* token_cookie = "pagora_token";
/// The longest request head the gate waits for.
inline constexpr std::size_t head_limit = 16 * 1024;
/// The body of every refusal.
inline constexpr const char* refusal_text = "Pagora: open the address that `pagora serve` printed.";

/// Compares a given secret with the token in constant time.
bool same_secret(const std::string& given, const std::string& token);

/// The value of one cookie in a Cookie header, or empty.
std::string cookie_value(const std::string& cookies, const std::string& name);

/// Whether a request may reach the handlers: our own host and origin, and the token where each route
/// takes it (commands in the header, the event queue in the query, pages also in the cookie).
bool authorized(const RequestHead& head, int port, const std::string& token);

enum class GateVerdict {
    wait,         ///< the head is still arriving
    admit,        ///< a whole head that carries the token: the connection goes to a worker
    too_large,    ///< 431, no end of head within `head_limit`
    bad_request,  ///< 400, a malformed request line
    forbidden,    ///< 403, our host, origin or token missing
    late,         ///< 408, the head's deadline passed
    body_too_large,  ///< 413, a body longer than the server takes
    busy,            ///< 503, the bodies waiting in the gate fill its budget
};

/// The body a whole head announces: its Content-Length (0 without one), or a chunked body whose
/// length is known only at its end. `valid` is false for a length that is not one plain number.
struct AnnouncedBody {
    std::uint64_t length = 0;
    bool chunked = false;
    bool valid = true;
};
AnnouncedBody announced_body(std::string_view head);

/// The verdict on what has arrived of a connection's first request head; the end of the head is
/// looked for from `searched_from` on (bytes before it were searched when they arrived).
GateVerdict judge_head(std::string_view received, int port, const std::string& token, std::size_t searched_from = 0);

/// The gate's own short answer to a verdict that refuses, closing the connection.
std::string gate_answer(GateVerdict verdict, const std::string& policy);

}  // namespace pagora::ipc
