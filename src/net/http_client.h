/// A small HTTP client on libcurl: whole replies, streamed replies, and per-client time limits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagora::net {

/// A request that could not be completed; the text is the HTTP library's own.
class HttpError : public std::runtime_error {
public:
    HttpError(std::string text, bool during_body, bool timed_out, long status = 0, bool too_large = false)
        : std::runtime_error(std::move(text)),
          during_body_(during_body),
          timed_out_(timed_out),
          too_large_(too_large),
          status_(status) {}
    /// The reply's status and headers had arrived when the failure happened.
    bool during_body() const { return during_body_; }
    /// The time limit of the whole request passed, or the reply went quiet for too long.
    bool timed_out() const { return timed_out_; }
    /// The body read whole passed the request's `max_body`; no more than that was held.
    bool too_large() const { return too_large_; }
    /// The reply's status when it had arrived, else 0.
    long status() const { return status_; }

private:
    bool during_body_;
    bool timed_out_;
    bool too_large_;
    long status_;
};

/// The bound on a body read whole unless a request names another.
inline constexpr std::size_t default_max_body = std::size_t{8} << 20;
/// The longest wait for the next byte of a reply unless a request names another.
inline constexpr std::chrono::milliseconds default_max_quiet = std::chrono::minutes(5);

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    /// Bounds the whole request in place of the client's total limit.
    std::optional<std::chrono::milliseconds> timeout;
    /// Off for requests that carry a credential, so it never follows a redirect to another host.
    bool follow_redirects = true;
    /// Once set, the transfer is abandoned within about 50 ms and its connection closed, whether or not
    /// anything arrives; the request then fails with the aborted-by-callback error.
    std::shared_ptr<const std::atomic<bool>> cancel;
    /// Asked about once a second while the exchange runs, also when nothing arrives; answering false
    /// stops reading, which is no error (as a chunk handler answering false).
    std::function<bool()> keep_reading;
    /// The most bytes of a body that is read whole (every reply to `send`, a failing reply to `stream`).
    /// One byte more stops the transfer, and the request fails with `too_large()` and a text naming
    /// the bound; chunks handed to a stream's handler are the handler's to bound.
    std::size_t max_body = default_max_body;
    /// The longest time without a byte once the request is sent; past it the transfer stops and the
    /// request fails as timed out. A request with `keep_reading` keeps its own clock instead.
    std::optional<std::chrono::milliseconds> max_quiet = default_max_quiet;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    bool success() const { return status >= 200 && status < 300; }
};

/// Time limits of one client; an unset limit is no limit.
struct HttpLimits {
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::optional<std::chrono::milliseconds> total_timeout;
};

class HttpClient {
public:
    explicit HttpClient(HttpLimits limits = {});
    const HttpLimits& limits() const { return limits_; }

    /// Sends the request and reads the whole reply. Throws HttpError, before anything is sent when a
    /// header name or value holds a line break or another control character (tab excepted).
    HttpResponse send(const HttpRequest& request) const;

    /// Sends the request; a reply with a status in 200-299 is handed to `on_chunk` piece by piece as
    /// it arrives (answer false to stop reading, which is no error), any other reply is read whole
    /// into the result's body. Throws HttpError.
    HttpResponse stream(const HttpRequest& request, const std::function<bool(std::string_view)>& on_chunk) const;
    /// The same, telling `on_status` the final status as soon as it is known, before the first chunk
    /// (at most once; a reply whose status was not told early is told by the result). The time limit
    /// covers the whole exchange, body included. A handler answering false aborts the transfer and
    /// closes the connection.
    HttpResponse stream(const HttpRequest& request, const std::function<bool(std::string_view)>& on_chunk,
                        const std::function<void(long)>& on_status) const;

private:
    HttpLimits limits_;
};

/// The text of a body that passed its bound: "the reply passed its 8 MB bound".
std::string too_large_text(std::size_t max_body);

/// "404 Not Found": the number, a blank and the standard reason phrase ("<unknown status code>").
std::string status_text(long status);

/// The URL with every trailing "/" removed.
std::string without_trailing_slashes(std::string url);

}  // namespace pagora::net
