/*
 * Runs one HTTP exchange per call on a fresh libcurl easy handle and turns the outcome into an
 * HttpResponse or an HttpError. Both send and stream go through perform, which checks the headers,
 * sets the options and runs the transfer, directly or under a cancel flag. Meanwhile libcurl calls
 * on_header, on_body and on_progress, which share one Transfer on perform's stack. What they note
 * there decides afterwards whether an early end is the caller's own stop or an error.
 */
#include "net/http_client.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "net/curl_library.h"

namespace pagora::net {

namespace {

// Global setup runs once per process, whichever thread comes first. The curl name is a macro over
// curl_library(), so a failed load throws HttpError out of call_once; the flag then stays unset
// and the next call throws again.
void ensure_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// State of one exchange, handed to the libcurl callbacks as their user pointer. The function
// pointers are borrowed from perform's caller and must stay valid until the transfer ends.
struct Transfer {
    const std::function<bool(std::string_view)>* on_chunk = nullptr;
    const std::function<void(long)>* on_status = nullptr;
    const std::function<bool()>* keep_reading = nullptr;
    bool follow_redirects = false;
    bool status_told = false;
    CURL* handle = nullptr;
    std::string body;
    // Set once a block with a status of 200 or more has ended, or by the first body bytes.
    // HttpError carries it, so a caller can tell a failure before the reply from one in the middle
    // of it.
    bool headers_done = false;
    bool streaming = false;
    // Set when a caller's function asked to end. perform then treats the libcurl error this causes
    // as a normal finish.
    bool stopped = false;
    // Bounds only what is collected in body; bytes handed to on_chunk do not count.
    std::size_t max_body = default_max_body;
    bool too_large = false;
    std::optional<std::chrono::milliseconds> max_quiet;
    /// Set by the first byte of the reply; the quiet clock runs from then.
    std::optional<std::chrono::steady_clock::time_point> last_byte;
    bool went_quiet = false;
};

void heard(Transfer& transfer) { transfer.last_byte = std::chrono::steady_clock::now(); }

// Both the header and the body callback report the status, so the flag keeps on_status to a single
// call.
void tell_status(Transfer& transfer, long status) {
    if (transfer.status_told || !transfer.on_status) return;
    transfer.status_told = true;
    (*transfer.on_status)(status);
}

// libcurl passes one header line at a time, the status line and the closing blank line included.
// Returning anything but the full length would make it fail the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t length = size * count;
    heard(*transfer);
    // The blank line that ends a (final) header block.
    if (length <= 2 && (length == 0 || data[0] == '\r' || data[0] == '\n')) {
        long status = 0;
        curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
        // Interim replies such as 100 also end with a blank line, but the real reply is still to
        // come.
        if (status >= 200) transfer->headers_done = true;
        // A redirect that will be followed is not the final status.
        bool followed = transfer->follow_redirects && status >= 300 && status < 400;
        // With follow_redirects a 302 passes untold and the 200 after it is told; without it the
        // 302 itself is told.
        if (status >= 200 && !followed) tell_status(*transfer, status);
    }
    return length;
}

// Body bytes go to on_chunk only while the status is 2xx. Bodies of other replies are collected
// even for a streaming call, so the caller can read the server's error text from the response.
// Returning 0 for a non-empty block makes libcurl end with CURLE_WRITE_ERROR.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t length = size * count;
    transfer->headers_done = true;
    heard(*transfer);
    if (transfer->on_chunk) {
        long status = 0;
        curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300) {
            transfer->streaming = true;
            tell_status(*transfer, status);
            if (!(*transfer->on_chunk)(std::string_view(data, length))) {
                transfer->stopped = true;
                return 0;
            }
            return length;
        }
    }
    // The body never grows past max_body, so the subtraction cannot wrap, as adding the two sizes
    // could. With a bound of 10 and 8 bytes held, a block of 2 fits and a block of 3 is refused
    // whole.
    if (length > transfer->max_body - transfer->body.size()) {
        transfer->too_large = true;
        return 0;
    }
    transfer->body.append(data, length);
    return length;
}

// libcurl calls this often during a transfer and about once a second while nothing moves, so a
// stop may come that much late. A non-zero answer ends the transfer with
// CURLE_ABORTED_BY_CALLBACK. When keep_reading is given it alone decides, and max_quiet is not
// looked at.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->keep_reading) {
        if ((*transfer->keep_reading)()) return 0;
        transfer->stopped = true;
        return 1;
    }
    // Until the first byte arrives last_byte is empty, so a slow start does not count as quiet;
    // only the timeouts bound that wait.
    if (transfer->max_quiet && transfer->last_byte &&
        std::chrono::steady_clock::now() - *transfer->last_byte >= *transfer->max_quiet) {
        transfer->went_quiet = true;
        return 1;
    }
    return 0;
}

// Whole seconds are shown as such: 30000 ms gives "30 s", 1500 ms stays "1500 ms".
std::string duration_text(std::chrono::milliseconds time) {
    if (time.count() % 1000 == 0) return fmt::format("{} s", time.count() / 1000);
    return fmt::format("{} ms", time.count());
}

// Takes the largest unit that divides evenly, so the text is exact: 2097152 gives "2 MB", 1572864
// gives "1536 KB", 1000 gives "1000 bytes".
std::string size_text(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) return fmt::format("{} MB", bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0) return fmt::format("{} KB", bytes >> 10);
    return fmt::format("{} bytes", bytes);
}

// Refuses control characters, CR and LF among them, except tab. The unsigned type matters: as
// signed chars, UTF-8 bytes from 0x80 up would be negative and fail the first test. Empty text
// passes, so check_headers tests for an empty name itself.
bool is_header_safe(std::string_view text) {
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

/// A header that would end its line early or smuggle another one in fails the request unsent; the
/// text names the header but never shows its value, which may be a credential.
void check_headers(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        // A colon inside a name would move the point where the name ends and the value begins.
        if (name.empty() || !is_header_safe(name) || name.find(':') != std::string::npos) {
            throw HttpError("builder error: invalid HTTP header name", false, false);
        }
        if (!is_header_safe(value)) {
            throw HttpError("builder error: invalid value for HTTP header " + name, false, false);
        }
    }
}

/// Runs the transfer on a multi handle that wakes every 50 ms to look at the flag. Once it is set the
/// handle is taken out and the multi handle cleaned up, which closes the connection.
CURLcode perform_cancellable(CURL* curl, const std::atomic<bool>& cancel) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi.get(), curl);
    CURLcode code = CURLE_OK;
    while (true) {
        // Looked at before the first perform, so a flag that is already set opens no connection.
        // The code is borrowed from the callbacks; as transfer.stopped is not set by a cancel,
        // perform throws for it.
        if (cancel.load(std::memory_order_relaxed)) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_RECV_ERROR;
            break;
        }
        // No running transfer means the only one has ended. Its result comes in a message, not
        // from curl_multi_perform, whose return value speaks for the multi handle alone.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE) code = message->data.result;
            }
            break;
        }
        // Returns early when a socket is ready; the 50 ms only bound how long a cancel can go
        // unnoticed.
        curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
    }
    // The easy handle belongs to perform, which still reads the status from it. It has to leave
    // the multi handle before that one is cleaned up on return.
    curl_multi_remove_handle(multi.get(), curl);
    return code;
}

// A null on_chunk collects the whole body. An HTTP error status is not a failure here: a 404 comes
// back as a response, and HttpError is for exchanges that could not start or finish.
HttpResponse perform(const HttpLimits& limits, const HttpRequest& request,
                     const std::function<bool(std::string_view)>* on_chunk,
                     const std::function<void(long)>* on_status = nullptr) {
    check_headers(request);
    ensure_curl();
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) throw HttpError("could not create an HTTP handle", false, false);
    CURL* curl = handle.get();
    // Zeroed so that an empty text later means libcurl added no detail of its own.
    char error_text[CURL_ERROR_SIZE] = {0};
    Transfer transfer;
    transfer.on_chunk = on_chunk;
    transfer.on_status = on_status;
    transfer.follow_redirects = request.follow_redirects;
    transfer.handle = curl;
    transfer.max_body = request.max_body;
    transfer.max_quiet = request.max_quiet;

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    // Keeps libcurl from using signals for its timeouts, which would not suit a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Without these two limits libcurl would also accept its other schemes, such as file, in the
    // URL.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Loopback addresses are reached directly even when the environment names a proxy.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (request.keep_reading) transfer.keep_reading = &request.keep_reading;
    // The progress callback is off by default in libcurl, so it is switched on only for requests
    // that need it.
    if (request.keep_reading || request.max_quiet) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (limits.connect_timeout) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout->count()));
    }
    // The request's own limit replaces the client's. It covers the whole transfer, streaming
    // included; with neither set, the total time is unbounded.
    auto total = request.timeout ? request.timeout : limits.total_timeout;
    if (total) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(total->count()));

    // A GET sends no body, even when the request carries one.
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
        } else {
            // This changes only the verb; the post fields below are what make libcurl send a body
            // with it.
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        // The request outlives the transfer, so its body is not copied.
        static const std::string no_body;
        const std::string& body = request.body ? *request.body : no_body;
        // The explicit size lets a body with NUL bytes go out whole.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    }
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        // The append copies the text and returns the list's head. Releasing first keeps reset from
        // freeing the nodes that the returned list still holds.
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    }
    // No "Expect: 100-continue" pause before bodies.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    // The list is not copied, so its owner lives in this function until the transfer is over.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    CURLcode code = request.cancel ? perform_cancellable(curl, *request.cancel) : curl_easy_perform(curl);
    // Both signs are needed: a refused chunk ends as a write error, a refused progress call as an
    // abort. Any other code is a real failure, even after a stop was asked for.
    bool stopped = transfer.stopped && (code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK);
    // Comes before the general error branch, because libcurl knows these two cases only as a write
    // error or an abort and its text would hide the reason.
    if (transfer.too_large || transfer.went_quiet) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        std::string text = transfer.too_large
                               ? too_large_text(transfer.max_body)
                               : fmt::format("the reply sent nothing for {}", duration_text(*transfer.max_quiet));
        // Silence sets the same argument that a libcurl timeout sets below.
        throw HttpError(text, transfer.headers_done, transfer.went_quiet, status, transfer.too_large);
    }
    if (code != CURLE_OK && !stopped) {
        std::string text = error_text[0] ? fmt::format("{}: {}", curl_easy_strerror(code), error_text)
                                         : std::string(curl_easy_strerror(code));
        // The system's reason ("Connection refused") tells the author that no server is listening.
        long os_error = 0;
        if (code == CURLE_COULDNT_CONNECT && curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK &&
            os_error != 0) {
            text += fmt::format(" ({})", std::strerror(static_cast<int>(os_error)));
        }
        long status = 0;
        // Stays 0 when no final reply came.
        if (transfer.headers_done) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        throw HttpError(text, transfer.headers_done, code == CURLE_OPERATION_TIMEDOUT, status);
    }
    // Reached by complete transfers and by those the caller stopped. For a streamed 2xx reply the
    // body is empty, since its bytes went to on_chunk.
    HttpResponse response;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
    return response;
}

}  // namespace

// Loads libcurl already at construction, so a missing library throws here and not first at a
// request.
HttpClient::HttpClient(HttpLimits limits) : limits_(limits) { ensure_curl(); }

HttpResponse HttpClient::send(const HttpRequest& request) const { return perform(limits_, request, nullptr); }

HttpResponse HttpClient::stream(const HttpRequest& request,
                                const std::function<bool(std::string_view)>& on_chunk) const {
    return perform(limits_, request, &on_chunk);
}

// on_status hears the final status before the first chunk, and also for replies whose body is
// collected instead of streamed.
HttpResponse HttpClient::stream(const HttpRequest& request, const std::function<bool(std::string_view)>& on_chunk,
                                const std::function<void(long)>& on_status) const {
    return perform(limits_, request, &on_chunk, &on_status);
}

std::string too_large_text(std::size_t max_body) {
    return fmt::format("the reply passed its {} bound", size_text(max_body));
}

// Gives the number with its phrase, as in "404 Not Found"; a number outside the table, such as
// 299, gives "299 <unknown status code>".
std::string status_text(long status) {
    static const std::pair<long, const char*> phrases[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non Authoritative Information"},
        {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
        {208, "Already Reported"}, {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"},
        {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
        {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
        {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
        {406, "Not Acceptable"}, {407, "Proxy Authentication Required"}, {408, "Request Timeout"},
        {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"},
        {413, "Payload Too Large"}, {414, "URI Too Long"}, {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"}, {417, "Expectation Failed"}, {418, "I'm a teapot"},
        {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"},
        {425, "Too Early"}, {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
        {510, "Not Extended"}, {511, "Network Authentication Required"},
    };
    for (const auto& [number, phrase] : phrases) {
        if (number == status) return fmt::format("{} {}", status, phrase);
    }
    return fmt::format("{} <unknown status code>", status);
}

// Drops all slashes at the end, so "a/b//" becomes "a/b" and "/" becomes empty; a path can then be
// joined on with a single slash.
std::string without_trailing_slashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace pagora::net
