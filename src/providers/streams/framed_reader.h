/// The part every reader shares: the body cut into whole lines or blocks at a byte separator, within the
/// stream's limits, and the events sent on.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "providers/streams/stream_events.h"
#include "providers/streams/stream_readers.h"

namespace pagora::providers {

/// The message of a JSON error object ({"error": "…"} or {"error": {"message": "…"}}), if the text is one.
std::optional<std::string> stream_error_message(std::string_view text);

/// Cuts the body into units at a byte separator ("\n" or "\n\n") and hands each whole unit on, within
/// the stream's limits.
class FramedReader : public StreamReader {
    using Clock = std::chrono::steady_clock;

public:
    FramedReader(StreamEventSender events, std::string_view separator)
        : events_(std::move(events)), separator_(separator), last_progress_(Clock::now()) {}

    bool feed(std::string_view chunk) override {
        if (ended_) return false;
        events_.begin_batch();
        bool more = take(chunk);
        events_.end_batch();
        return more && tick();
    }

    void finish() override {
        if (ended_) return;
        if (!buffer_.empty()) {
            std::string last = std::move(buffer_);
            buffer_.clear();
            handle_unit(last);
        }
        if (!ended_) cut_off();
        end();
    }

    void fail(const std::string& text) override {
        if (ended_) return;
        send(ProviderStreamEvent::error(text));
        failed();
        end();
    }

    bool tick() override {
        if (ended_) return false;
        if (!clock_started_) {
            // The clock starts with the body: a model may take long to load before its first byte.
            clock_started_ = true;
            last_progress_ = Clock::now();
            return true;
        }
        if (Clock::now() - last_progress_ < limits_.max_quiet) return true;
        stop_at_limit(fmt::format("no readable item for {} s", limits_.max_quiet.count() / 1000), CutCause::quiet);
        return false;
    }

    bool ended() const override { return ended_; }
    void interrupt(CutCause cause, const std::string& reason) override { stop_at_limit(reason, cause); }
    void limit(const StreamLimits& limits) override { limits_ = limits; }

protected:
    /// Handles one whole line or block; may end the reader.
    virtual void handle_unit(std::string_view unit) = 0;
    /// The body ended before the end marker.
    virtual void cut_off() {
        if (only_unreadable()) return report_unreadable();
        send(ProviderStreamEvent::error(stream_cut_off_text));
    }
    /// Reading failed; the error has been sent.
    virtual void failed() {}
    /// A limit was passed; the answer so far stands, ended as cut.
    virtual void cut(const std::string& reason, CutCause cause) { send_last(ProviderStreamEvent::cut_off(reason, cause)); }

    /// Sends one event; a receiver that is gone ends the reader.
    bool send(ProviderStreamEvent event) {
        if (event.kind == ProviderStreamEvent::Kind::token || event.kind == ProviderStreamEvent::Kind::thinking) {
            progressed();
        }
        if (events_.send(std::move(event))) return true;
        end();
        return false;
    }
    /// Sends the final event and ends.
    void send_last(ProviderStreamEvent event) {
        events_.send(std::move(event));
        end();
    }
    void end() {
        ended_ = true;
        events_.close();
    }

    /// The answer produced something readable (text, thinking, a tool call).
    void progressed() {
        produced_ = true;
        last_progress_ = Clock::now();
    }
    /// A unit that no record of the protocol could read; an error object's message is kept for the
    /// author in case nothing else comes.
    void unreadable(std::string_view payload) {
        if (std::optional<std::string> message = stream_error_message(payload)) unreadable_text_ = std::move(*message);
        else if (unreadable_text_.empty()) unreadable_text_ = stream_unreadable_text;
    }
    /// Nothing readable came and something unreadable did: the stream's end is that error.
    bool only_unreadable() const { return !produced_ && !unreadable_text_.empty(); }
    void report_unreadable() {
        send_last(ProviderStreamEvent::error(unreadable_text_));
        failed();
    }

private:
    bool take(std::string_view chunk) {
        received_ += chunk.size();
        if (received_ > limits_.max_bytes) {
            stop_at_limit(fmt::format("the answer passed {} MB", limits_.max_bytes >> 20));
            return false;
        }
        buffer_.append(chunk);
        std::size_t start = 0;
        while (!ended_) {
            std::size_t from = std::max(scanned_, start);
            std::size_t at = buffer_.find(separator_, from);
            if (at == std::string::npos) {
                std::size_t keep = separator_.size() - 1;
                scanned_ = buffer_.size() > keep ? buffer_.size() - keep : 0;
                if (buffer_.size() - start > limits_.max_unit) {
                    stop_at_limit(fmt::format("one line of the answer passed {} MB", limits_.max_unit >> 20));
                }
                break;
            }
            if (at - start > limits_.max_unit) {
                stop_at_limit(fmt::format("one line of the answer passed {} MB", limits_.max_unit >> 20));
                break;
            }
            handle_unit(std::string_view(buffer_).substr(start, at - start));
            start = at + separator_.size();
            scanned_ = start;
        }
        if (ended_) {
            buffer_.clear();
            buffer_.shrink_to_fit();
            return false;
        }
        buffer_.erase(0, start);
        scanned_ -= std::min(scanned_, start);
        return true;
    }

    void stop_at_limit(const std::string& reason, CutCause cause = CutCause::size) {
        if (ended_) return;
        buffer_.clear();
        cut(reason, cause);
        end();
    }

    StreamEventSender events_;
    std::string_view separator_;
    StreamLimits limits_;
    std::string buffer_;
    std::size_t scanned_ = 0;
    std::size_t received_ = 0;
    Clock::time_point last_progress_;
    bool clock_started_ = false;
    bool produced_ = false;
    std::string unreadable_text_;
    bool ended_ = false;
};

}  // namespace pagora::providers
