/*
 * Pulls a model onto an Ollama server and reports on it while the reply streams in.
 * pull_ollama_model posts the request and hands each chunk to PullStreamReader::feed, which cuts
 * lines, turns them into events and moves the state from reading to complete or failed, where it
 * stays. finish must be called once the stream has ended, because only then can a last
 * unterminated line or a missing "success" be judged.
 */
#include "providers/model_pull.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/app_error.h"
#include "files/app_paths.h"
#include "json/record.h"
#include "net/http_client.h"
#include "providers/model_lists.h"
#include "text/utf8_text.h"

using pagora::net::HttpClient;
using pagora::net::HttpError;
using pagora::net::HttpLimits;
using pagora::net::HttpRequest;
using pagora::net::HttpResponse;
using pagora::net::status_text;
using pagora::net::without_trailing_slashes;
using pagora::text::lossy_utf8;
using pagora::text::trim_unicode_white_space;

namespace pagora::providers {

namespace {
/// A progress line is a small JSON object; a longer one ends the pull.
constexpr std::size_t max_pull_line = std::size_t{64} << 10;
}  // namespace

PullStreamReader::PullStreamReader(std::string model, ipc::Channel events)
    : model_(std::move(model)), events_(std::move(events)) {}

void PullStreamReader::send(const char* type, json::Json data) {
    try {
        events_.send_event(type, std::move(data));
    } catch (const std::exception& error) {
        // The interface may have gone; the pull goes on.
        spdlog::debug("pull event not delivered: {}", error.what());
    }
}

// The state change is what stops the loop in feed. message has been moved from by the time of the
// send, so the event takes its text from failure_.
void PullStreamReader::fail(std::string message) {
    state_ = State::failed;
    failure_ = std::move(message);
    send("error", {{"model", model_}, {"message", failure_}});
}

void PullStreamReader::read_line(std::string_view bytes) {
    std::string text = lossy_utf8(bytes);
    std::string_view line = trim_unicode_white_space(text);
    if (line.empty()) return;
    PullProgressLine progress;
    try {
        progress = json::from_text<PullProgressLine>(std::string(line));
    } catch (const json::Error&) {
        // A line that is not readable JSON is skipped and the pull carries on; blank lines were
        // already dropped above.
        return;
    }
    // Tested before the status, so a line with both an error and "success" counts as a failure.
    if (progress.error) return fail(fmt::format("Ollama pull failed: {}", *progress.error));
    if (progress.status == "success") {
        state_ = State::complete;
        send("complete", {{"model", model_}});
        return;
    }
    // A missing status is sent as an empty text.
    send("progress", {{"model", model_},
                      {"status", progress.status.value_or("")},
                      {"total", json::to_json(progress.total)},
                      {"completed", json::to_json(progress.completed)}});
}

// Given the chunks {"status":"pul and ling"} plus a line feed and {"sta, the first call finds no
// line feed and only stores its bytes. The second call reads one whole line and keeps {"sta for
// the next chunk.
PullStreamReader::State PullStreamReader::feed(std::string_view chunk) {
    if (state_ != State::reading) return state_;
    buffer_.append(chunk);
    std::size_t start = 0;
    // The state is tested on each round because read_line can end the pull; lines after "success"
    // or an error in the same chunk are not read.
    while (state_ == State::reading) {
        std::size_t end = buffer_.find('\n', start);
        if (end == std::string::npos) break;
        read_line(std::string_view(buffer_).substr(start, end + 1 - start));
        start = end + 1;
    }
    // Removes the lines already read in one step, leaving the unfinished tail at the front of the
    // buffer.
    buffer_.erase(0, start);
    // Measures the tail, so a server that never sends a line feed cannot make the buffer grow
    // without end. The limit is 65536 bytes, which the message shows as 64 KB.
    if (state_ == State::reading && buffer_.size() > max_pull_line) {
        buffer_.clear();
        fail(fmt::format("Ollama pull sent a line longer than {} KB", max_pull_line >> 10));
    }
    return state_;
}

PullStreamReader::State PullStreamReader::finish() {
    if (state_ != State::reading) return state_;
    if (!buffer_.empty()) {
        read_line(buffer_);
        buffer_.clear();
    }
    // Still reading at this point means neither "success" nor an error came, even in the last
    // line.
    if (state_ == State::reading) fail("Ollama pull ended before the model was complete");
    return state_;
}

void pull_ollama_model(const std::string& model, const std::string& base_url, const ipc::Channel& events) {
    using namespace std::chrono_literals;
    HttpClient client(HttpLimits{std::nullopt, 3600s});
    HttpRequest request;
    request.method = "POST";
    request.url = without_trailing_slashes(base_url) + "/api/pull";
    request.headers = {{"content-type", "application/json"}};
    request.body = json::dump(json::Json{{"model", model}, {"stream", true}});

    PullStreamReader reader(model, events);
    HttpResponse response;
    try {
        response = client.stream(request, [&reader](std::string_view chunk) {
            // Gives true only while the reader wants more, so the line that completes or fails the
            // pull also turns the answer to false.
            return reader.feed(chunk) == PullStreamReader::State::reading;
        });
    } catch (const HttpError& error) {
        if (!error.during_body()) throw AppError::invalid(fmt::format("Ollama pull request failed: {}", error.what()));
        throw AppError::invalid(fmt::format("Stream read error: {}", error.what()));
    }
    // Must come before finish, which would report an error reply as a pull that ended too early
    // and hide the server's status and text.
    if (!response.success()) {
        std::string message =
            fmt::format("Ollama returned {} \u2014 {}", status_text(response.status), lossy_utf8(response.body));
        try {
            events.send_event("error", {{"model", model}, {"message", message}});
        } catch (const std::exception&) {
            // The interface may have gone; the answer still carries the message.
        }
        throw AppError::invalid(message);
    }
    // The reader has already sent its "error" event from fail, so only the exception is left to
    // raise.
    if (reader.finish() == PullStreamReader::State::failed) throw AppError::invalid(reader.failure());
}

}  // namespace pagora::providers
